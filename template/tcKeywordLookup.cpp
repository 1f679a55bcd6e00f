/*
 * Maps a word to its keyword row by a perfect hash: the hash picks one candidate slot, and a
 * comparison that ignores case confirms or rejects it.
 */
#include "template/tcKeywordLookup.h"

#include <cstring>

#include "core/JenkinsHash.h"
#include "core/String.h"

const tcKeywordLookup::KeywordRow* tcKeywordLookup::Lookup(const char* text, int32_t length) const {
    if (length < 0) length = static_cast<int32_t>(std::strlen(text));
    uint32_t h = JenkinsHashNoCase(text, static_cast<uint32_t>(length), 256);
    unsigned slot = kDisplacement[h >> 26] ^ (h & 31u);
    // A displacement byte XOR five bits can land past the 55 slots; no keyword hashes there.
    if (slot >= static_cast<unsigned>(kSlots)) return nullptr;
    const KeywordRow& row = kRows[slot];
    // Any word lands on some slot, so length and text must match too.
    if (row.length != length || CompareNoCase(row.text, text, length) != 0) return nullptr;
    return &row;
}
