#include "compiler/ExpressionParser.h"

#include "compiler/Parser.h"
#include "compiler/Tokenizer.h"

void ExpressionParser::Reset() { ResetToken(); }

void ExpressionParser::ResetToken() {}

int ExpressionParser::AddToken(int token_class, const char*, int, Tokenizer*, int*) {
  if (token_class != kTokenUnterminated) return 0;
  return parser_->Report(113, "Internal error: Expression compilation is not available");
}

int ExpressionParser::Flush() { return 0; }
