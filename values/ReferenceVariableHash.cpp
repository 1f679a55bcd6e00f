/*
 * Points the table at the end of the source's target chain; after a layout is read, every level
 * becomes -1 so names resolve lazily.
 */
#include "values/ReferenceVariableHash.h"

ReferenceVariableHash::ReferenceVariableHash(Dictionary* dictionary, VariableHash* source,
                                             int32_t bucketBits, int32_t capacity)
    : LinkedVariableHash(dictionary, bucketBits, capacity) {
    target_ = source->Target();
}

bool ReferenceVariableHash::Read(TaggedFile* file) {
    if (!VariableHash::Read(file)) return false;
    for (int32_t i = 0; i < count_; ++i) entries_[i].level = -1;
    return true;
}
