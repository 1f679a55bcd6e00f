// A linked variable table over another table's Variables: its own layout
// (typically read from a compiled file) resolves each name in the target on
// first use. It does not own the target.
#pragma once

#include "values/LinkedVariableHash.h"

class ReferenceVariableHash : public LinkedVariableHash {
   public:
    // An empty own layout; the target is the source's Target().
    ReferenceVariableHash(Dictionary* dictionary, VariableHash* source, int32_t bucketBits,
                          int32_t capacity);

    // Reads the own layout; every entry is then unresolved.
    bool Read(TaggedFile* file) override;
};
