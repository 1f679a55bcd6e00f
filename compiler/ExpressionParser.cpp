#include "compiler/ExpressionParser.h"

#include "compiler/Parser.h"
#include "compiler/Tokenizer.h"

void ExpressionParser::Reset() {
  tokens_ = 0;
  ResetToken();
}

void ExpressionParser::ResetToken() {}

int ExpressionParser::AddToken(int token_class, const char*, int, Tokenizer*, int*) {
  if (token_class != kTokenUnterminated) {
    if (token_class != kTokenSpace) tokens_++;
    return 0;
  }
  if (tokens_ == 0) return 0;
  return parser_->Report(113, "Internal error: Expression compilation is not available");
}

int ExpressionParser::Flush() { return 0; }
