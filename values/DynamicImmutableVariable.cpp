/*
 * Puts a freshness check in front of each value, type, emptiness and element read. Freshen asks
 * the subclass's IsCurrent and calls Refresh only when it answers false, then the read goes to
 * ImmutableVariable. Subclasses supply IsCurrent and Refresh; a subclass whose IsCurrent stays
 * false recomputes on every read.
 */
#include "values/DynamicImmutableVariable.h"

// Passing true locks the variable from the start, so ImmutableVariable's setters answer 1 and
// change nothing.
DynamicImmutableVariable::DynamicImmutableVariable(const char* name, int32_t length)
    : ImmutableVariable(name, length, true) {}

// Every overridden read goes through here, so only these reads can trigger Refresh.
void DynamicImmutableVariable::Freshen() {
    if (!IsCurrent()) Refresh();
}

String& DynamicImmutableVariable::Value() {
    Freshen();
    return ImmutableVariable::Value();
}

int32_t DynamicImmutableVariable::ValueInteger() {
    Freshen();
    return ImmutableVariable::ValueInteger();
}

mpd_t* DynamicImmutableVariable::ValueDecimal() {
    Freshen();
    return ImmutableVariable::ValueDecimal();
}

mpd_t* DynamicImmutableVariable::ValueDecimalChecked(int32_t* notANumber) {
    Freshen();
    return ImmutableVariable::ValueDecimalChecked(notANumber);
}

int32_t DynamicImmutableVariable::Type() {
    Freshen();
    return ImmutableVariable::Type();
}

bool DynamicImmutableVariable::IsEmpty() {
    Freshen();
    return ImmutableVariable::IsEmpty();
}

AggregateElementTree* DynamicImmutableVariable::ElementTree() {
    Freshen();
    return ImmutableVariable::ElementTree();
}

Variable* DynamicImmutableVariable::Element(const AggregateKey& key, bool create) {
    Freshen();
    return ImmutableVariable::Element(key, create);
}

// Freshening first means a locked value answers its element count from the refreshed elements.
int32_t DynamicImmutableVariable::ArrayCollapse() {
    Freshen();
    return ImmutableVariable::ArrayCollapse();
}

int32_t DynamicImmutableVariable::ArrayMax() {
    Freshen();
    return ImmutableVariable::ArrayMax();
}

int32_t DynamicImmutableVariable::ArrayMin() {
    Freshen();
    return ImmutableVariable::ArrayMin();
}

// Each step of an array walk freshens again, so a walk with ArrayNext or ArrayPrevious may see the
// value refreshed between steps.
int32_t DynamicImmutableVariable::ArrayNext(int32_t index) {
    Freshen();
    return ImmutableVariable::ArrayNext(index);
}

int32_t DynamicImmutableVariable::ArrayPrevious(int32_t index) {
    Freshen();
    return ImmutableVariable::ArrayPrevious(index);
}

int32_t DynamicImmutableVariable::ElementsUsed() {
    Freshen();
    return ImmutableVariable::ElementsUsed();
}
