// tcItemEntry: one item name of a template's valid-item or used-item table. The tables find names
// without regard to case: shorter names first, names of equal length by CompareNoCase.
#pragma once

#include <cstdint>

#include "core/HashTable.h"
#include "core/String.h"

struct tcItemEntry {
    tcItemEntry(const char* text, int32_t length) : name(text, length) {}
    String name;
};

template <>
struct HashTableKey<tcItemEntry> {
    static const char* Key(const tcItemEntry* item, int* length) {
        *length = item->name.Length();
        return item->name.Text();
    }
    static constexpr HashKeyOrder kOrder = HashKeyOrder::kNoCase;
};
