/*
 * Lowercases the name and probes the perfect hash for a row. The row is accepted only when its
 * stored length and name equal the lowered text.
 */
#include "compiler/OperatorLookup.h"

#include <cstring>

const OperatorRow* OperatorLookup::Lookup(const char* name, int length) const {
    char lowered[kKeywordBufferSize];
    length = LowerKeyword(name, length, kOperatorNameLimit, lowered);
    if (length < 0) return nullptr;
    int row = KeywordRowIndex(kOperatorShape, kOperatorMap, lowered, length);
    if (row < 0) return nullptr;
    const OperatorRow& entry = kOperatorRows[row];
    if (entry.length != length || memcmp(entry.name, lowered, length) != 0) return nullptr;
    return &entry;
}
