#include "values/UserVariableHash.h"

#include "values/Dictionary.h"

UserVariableHash::UserVariableHash() : VariableHash(new Dictionary(), kBucketBits, kCapacity, 0) {}

UserVariableHash::~UserVariableHash() {
    // The entries go before the dictionary that names them.
    ReleaseVariables();
    delete dictionary_;
}
