// A linked variable table made as a clone of another table: a copy of its
// layout whose Variables live in a new clone of the source's target, which
// it owns together with the dictionary made for that clone. A clone of a
// plain table is its own target and holds clones of the source's Variables.
#pragma once

#include "values/LinkedVariableHash.h"

class ClonedVariableHash : public LinkedVariableHash {
   public:
    // The dictionary must give the same identifiers as the source's.
    ClonedVariableHash(void* context, Dictionary* dictionary, VariableHash* source,
                       bool cloneVariables);
    ~ClonedVariableHash() override;

   private:
    Dictionary* own_dictionary_ = nullptr;
};
