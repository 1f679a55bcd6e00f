// The states of the tag scanner and the token tests its state functions
// share; used by the scanner's own sources only.
#pragma once

#include "compiler/Tokenizer.h"

namespace parser_states {

enum {
    kText = 0,
    kDone = 1,
    kTagStart = 2,
    kDeclaration = 3,
    kInTag = 4,
    kAfterName = 5,
    kAfterEquals = 6,
    kValueStart = 7,
    kExpressionClose = 8,
    kExpression = 9,
    kClosingTag = 10,
    kTagEnd = 11,
    kUnquoted = 12,
};

inline bool IsOperatorChar(int token_class, const char* text, int length, char c) {
    return token_class == kTokenOperator && length == 1 && text[0] == c;
}

inline bool IsLineSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

inline bool IsEnd(int token_class) { return token_class == kTokenEnd; }

}  // namespace parser_states
