/*
 * Keeps the slots as owned AttributeValue objects, created up front and added on demand. It tracks
 * the highest index handed out by Slot so that EmitRange can default to it.
 */
#include "compiler/AttributeValueList.h"

#include "compiler/CompilerParser.h"

AttributeValueList::AttributeValueList(CompilerParser* parser, int capacity, int growth)
    : parser_(parser), growth_(growth) {
    slots_.reserve(capacity);
    for (int i = 0; i < capacity; i++) slots_.push_back(std::make_unique<AttributeValue>());
}

AttributeValue& AttributeValueList::Slot(int i) {
    if (i >= Capacity()) Grow(i);
    if (i > highest_used_) highest_used_ = i;
    return *slots_[i];
}

AttributeValue* AttributeValueList::Peek(int i) const {
    if (i < 0 || i >= Capacity()) return nullptr;
    return slots_[i].get();
}

// Grows to i plus growth_: with capacity 8 and growth 4, Slot(10) leaves 14 slots; existing slots
// are untouched.
void AttributeValueList::Grow(int i) {
    int capacity = i + growth_;
    while (Capacity() < capacity) slots_.push_back(std::make_unique<AttributeValue>());
}

void AttributeValueList::Reset(int count) {
    if (count >= Capacity()) Grow(count);
    for (int i = 0; i < count; i++) slots_[i]->Clear();
    highest_used_ = -1;
}

int AttributeValueList::MissingRequired(int count) const {
    if (Capacity() < count) return 1;
    for (int i = 0; i < count; i++) {
        if (slots_[i]->IsEmpty()) return 1;
    }
    return 0;
}

// Each slot goes through Slot, which also raises highest_used_. Errors are left unreported, and
// emission continues past a failing slot.
int AttributeValueList::EmitRange(int end, int start) {
    if (end == -1) end = highest_used_ + 1;
    int result = 0;
    for (int i = start; i < end; i++) {
        int emitted = Slot(i).Emit(parser_, 0, 0, 0);
        if (emitted != 0 && result == 0) result = emitted;
    }
    return result;
}
