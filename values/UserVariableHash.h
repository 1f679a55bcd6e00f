// A variable table with a dictionary of its own, 4096 buckets and room for
// 512 entries to start with. It deletes its dictionary when destroyed.
#pragma once

#include "values/VariableHash.h"

class UserVariableHash : public VariableHash {
   public:
    static constexpr int32_t kBucketBits = 12;
    static constexpr int32_t kCapacity = 512;

    UserVariableHash();
    ~UserVariableHash() override;
};
