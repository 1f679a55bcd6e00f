/*
 * Builds the clone's target by the source target's kind: a system table gets a new
 * SystemVariableHash, a plain self-targeted table makes this table its own target, any other gets
 * a new VariableHash; the destructor frees only what was made here.
 */
#include "values/ClonedVariableHash.h"

#include "values/Dictionary.h"
#include "values/SystemVariableHash.h"
#include "values/Variable.h"

ClonedVariableHash::ClonedVariableHash(void* context, Dictionary* dictionary, VariableHash* source,
                                       bool cloneVariables)
    : LinkedVariableHash(source) {
    dictionary_ = dictionary;
    VariableHash* target = source->Target();
    if (dynamic_cast<SystemVariableHash*>(target) != nullptr) {
        // A self-targeted source lets the given dictionary serve the clone, so no copy is made and
        // the destructor keeps it.
        own_dictionary_ = target == source ? dictionary : new Dictionary(*target->GetDictionary());
        target_ = new SystemVariableHash(context, own_dictionary_, target, cloneVariables);
    } else if (target == source) {
        target_ = this;
        own_dictionary_ = dictionary;
        if (!cloneVariables) return;
        for (int32_t i = 0; i < count_; ++i) {
            Variable* v = source->Entry(i, false);
            if (v != nullptr) entries_[i].variable = v->Clone(context);
        }
    } else {
        own_dictionary_ = new Dictionary(*target->GetDictionary());
        target_ = new VariableHash(context, own_dictionary_, target, cloneVariables);
    }
}

ClonedVariableHash::~ClonedVariableHash() {
    if (target_ != this) delete target_;
    if (own_dictionary_ != dictionary_) delete own_dictionary_;
}
