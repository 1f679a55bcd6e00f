// A read-only value computed on demand. Before its value, type, emptiness or
// elements are read it asks IsCurrent and, when the value is stale, calls
// Refresh. Truth and joined text use the current value as it stands. Its
// subclasses belong to the run-time engine.
#pragma once

#include "values/ImmutableVariable.h"

class DynamicImmutableVariable : public ImmutableVariable {
   public:
    // Locked, without value.
    DynamicImmutableVariable(const char* name, int32_t length);

    String& Value() override;
    int32_t ValueInteger() override;
    mpd_t* ValueDecimal() override;
    mpd_t* ValueDecimalChecked(int32_t* notANumber) override;
    int32_t Type() override;
    bool IsEmpty() override;
    AggregateElementTree* ElementTree() override;
    Variable* Element(const AggregateKey& key, bool create) override;
    int32_t ArrayCollapse() override;
    int32_t ArrayMax() override;
    int32_t ArrayMin() override;
    int32_t ArrayNext(int32_t index) override;
    int32_t ArrayPrevious(int32_t index) override;
    int32_t ElementsUsed() override;

    // Whether the value is still current.
    virtual bool IsCurrent() = 0;
    // Recomputes the value.
    virtual void Refresh() = 0;
    // Reserved for the run-time engine; nothing here calls it.
    virtual void Invalidate() = 0;

   private:
    void Freshen();
};
