/*
 * Lowers the name into a local buffer and takes the map's candidate row, which it returns only
 * when that row's stored name and length match exactly; otherwise it returns null.
 */
#include "compiler/AttributeLookup.h"

#include <cstring>

const KeywordRow* AttributeLookup::Lookup(const char* name, int length) const {
    char lowered[kKeywordBufferSize];
    length = LowerKeyword(name, length, kAttributeNameLimit, lowered);
    if (length < 0) return nullptr;
    int row = KeywordRowIndex(kAttributeShape, kAttributeMap, lowered, length);
    if (row < 0) return nullptr;
    const KeywordRow& entry = kAttributeRows[row];
    if (entry.length != length || memcmp(entry.name, lowered, length) != 0) return nullptr;
    return &entry;
}
