// The NULL value: locked, without name or value, false and empty. A member
// or element lookup with create answers the NULL value itself, so a path
// through NULL stays NULL.
#pragma once

#include "values/ImmutableVariable.h"

class NULLVariable : public ImmutableVariable {
   public:
    NULLVariable();

    Variable* Clone(void* context) override;
    String& Value() override;
    int32_t ValueInteger() override;
    mpd_t* ValueDecimal() override;
    mpd_t* ValueDecimalChecked(int32_t* notANumber) override;
    int32_t Kind() override;
    bool IsTrue() override;
    bool IsEmpty() override;
    Variable* Element(const AggregateKey& key, bool create) override;

    // Behaves as Element.
    virtual Variable* ElementOrSelf(const AggregateKey& key, bool create);
};
