// Finds attribute names, without regard to case, in the compiler's attribute table.
#pragma once

#include "compiler/KeywordTables.h"

class AttributeLookup {
   public:
    AttributeLookup() = default;
    virtual ~AttributeLookup() = default;

    // The row of the name (length -1: NUL-terminated), or null.
    const KeywordRow* Lookup(const char* name, int length) const;
};
