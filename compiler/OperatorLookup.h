// Finds operator words and symbols, without regard to case, in the operator
// table of expressions.
#pragma once

#include "compiler/KeywordTables.h"

class OperatorLookup {
   public:
    OperatorLookup() = default;
    virtual ~OperatorLookup() = default;

    // The row of the name (length -1: NUL-terminated), or null.
    const OperatorRow* Lookup(const char* name, int length) const;
};
