// Finds tag names, without regard to case, in the compiler's tag table.
#pragma once

#include "compiler/KeywordTables.h"

class TagLookup {
   public:
    TagLookup() = default;
    virtual ~TagLookup() = default;

    // The row of the name (length -1: NUL-terminated), or null.
    const KeywordRow* Lookup(const char* name, int length) const;
};
