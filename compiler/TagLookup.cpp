/*
 * Lowers the name into a buffer, takes a candidate row from the keyword tables, and returns it
 * only when the row's stored name matches the lowered name exactly.
 */
#include "compiler/TagLookup.h"

#include <cstring>

const KeywordRow* TagLookup::Lookup(const char* name, int length) const {
    char lowered[kKeywordBufferSize];
    length = LowerKeyword(name, length, kTagNameLimit, lowered);
    if (length < 0) return nullptr;
    int row = KeywordRowIndex(kTagShape, kTagMap, lowered, length);
    if (row < 0) return nullptr;
    const KeywordRow& entry = kTagRows[row];
    if (entry.length != length || memcmp(entry.name, lowered, length) != 0) return nullptr;
    return &entry;
}
