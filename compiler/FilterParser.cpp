/*
 * Compiles an embedded expression text only to check it, with all back-end writes dropped. The
 * parent parser receives the version demanded by two operator ids and every function call whose
 * start succeeded.
 */
#include "compiler/FilterParser.h"

#include "compiler/Tokenizer.h"

namespace {

constexpr int kDecrement = 10;
constexpr int kIncrement = 29;
constexpr int kVersionStoreIncrement = 9;

}  // namespace

FilterParser::FilterParser(CompilerParser* parent)
    : CompilerParser(nullptr, parent->ExternalCalls(), nullptr, -1, -1, 1, nullptr, nullptr,
                     nullptr),
      parent_(parent) {}

FilterParser::~FilterParser() = default;

int FilterParser::PushOperator(int id, int precedence, int arity, int operand_class, int flags) {
    // The version goes to the parent, because this parser's own WriteVersion discards it.
    if (id == kDecrement || id == kIncrement) parent_->WriteVersion(1, kVersionStoreIncrement);
    return CompilerParser::PushOperator(id, precedence, arity, operand_class, flags);
}

int FilterParser::BeginFunctionCall(const char* name, int length, int inline_call) {
    int result = CompilerParser::BeginFunctionCall(name, length, inline_call);
    // A call is recorded only when the base accepted its start and it is not inline; with no
    // tokenizer the file name is empty.
    if (result == 0 && !inline_call) {
        const char* file = tokenizer_ != nullptr ? tokenizer_->FileName().c_str() : "";
        parent_->RecordCheckedCall(name, length, file);
    }
    return result;
}

int FilterParser::PushString(const char*, int) {
    AddOperand();
    return RecordOperandClass(2);
}
