// Expression events. Expressions are not compiled yet: each event is an
// internal error, so that no output is produced from an expression.
#include "compiler/CompilerParser.h"

namespace {

const char kNotAvailable[] = "Internal error: Expression compilation is not available";

}  // namespace

int CompilerParser::PushVariable(const char*, int, int, const char*, int, const char*, int) {
  return Report(113, kNotAvailable);
}
int CompilerParser::PushOperator(int, int, int, int, int) { return Report(113, kNotAvailable); }
int CompilerParser::OpenParenthesis() { return Report(113, kNotAvailable); }
int CompilerParser::BeginFunctionCall(const char*, int, int) { return Report(113, kNotAvailable); }
int CompilerParser::CloseParenthesis() { return Report(113, kNotAvailable); }
int CompilerParser::PushString(const char*, int) { return Report(113, kNotAvailable); }
int CompilerParser::PushInteger(const char*, int) { return Report(113, kNotAvailable); }
int CompilerParser::PushFloat(const char*, int) { return Report(113, kNotAvailable); }
int CompilerParser::PushMemberName(const char*, int) { return Report(113, kNotAvailable); }
int CompilerParser::EmitOperator(const Operator&) { return Report(113, kNotAvailable); }
