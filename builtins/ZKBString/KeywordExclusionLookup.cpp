/*
 * A text is hashed once, and kDisplacement turns the hash into one candidate slot of kStopWords. A
 * length check and a case-insensitive comparison then confirm the match. The count and slot
 * accessors expose the same table in slot order.
 */
#include "builtins/ZKBString/KeywordExclusionLookup.h"

#include <cstdint>

#include "core/JenkinsHash.h"
#include "core/String.h"

namespace {

// kDisplacement and the slot order were built for this seed. Changing the seed, any word or the
// order of kStopWords breaks lookups unless the displacement table is rebuilt to match.
constexpr uint32_t kSeed = 254;

struct StopWord {
    const char* word;
    int length;
};

// Slot order. "you're" never matches: punctuation is gone from a keyword before the test.
constexpr StopWord kStopWords[] = {
    {"that", 4},  {"or", 2},     {"if", 2},  {"you", 3},  {"was", 3}, {"as", 2},   {"by", 2},
    {"which", 5}, {"3", 1},      {"5", 1},   {"for", 3},  {"i", 1},   {"have", 4}, {"0", 1},
    {"re", 2},    {"is", 2},     {"he", 2},  {"this", 4}, {"in", 2},  {"1", 1},    {"of", 2},
    {"8", 1},     {"be", 2},     {"7", 1},   {"your", 4}, {"on", 2},  {"6", 1},    {"to", 2},
    {"2", 1},     {"it", 2},     {"not", 3}, {"a", 1},    {"her", 3}, {"his", 3},  {"are", 3},
    {"with", 4},  {"you're", 6}, {"but", 3}, {"from", 4}, {"the", 3}, {"4", 1},    {"and", 3},
    {"9", 1},
};
constexpr int kStopWordCount = sizeof kStopWords / sizeof kStopWords[0];
static_assert(kStopWordCount == 43);

// Indexed by the top six bits of the hash; XORed with its low five bits gives the slot.
constexpr unsigned char kDisplacement[64] = {
    0,  0, 0,  1, 10, 16, 0,  0,  0,  0,  0,  20, 20, 8, 0, 0, 0,  1,  0,  0, 0, 0,
    0,  5, 28, 0, 0,  0,  32, 0,  48, 0,  36, 0,  32, 0, 0, 0, 33, 32, 56, 0, 1, 0,
    48, 0, 2,  0, 0,  43, 0,  48, 2,  58, 0,  0,  0,  0, 0, 0, 0,  0,  16, 0,
};

}  // namespace

bool KeywordExclusionLookup(const char* text, int length) {
    uint32_t hash = JenkinsHashNoCase(text, static_cast<uint32_t>(length), kSeed);
    int slot = kDisplacement[hash >> 26] ^ static_cast<int>(hash & 31);
    // The XOR stays below 64 but can pass the 43 filled slots (for example 48 ^ 0 = 48), and such
    // a slot counts as a miss.
    if (slot >= kStopWordCount) return false;
    const StopWord& row = kStopWords[slot];
    // Every text lands on some slot, so the slot's word must still equal it. Comparing lengths
    // first keeps CompareNoCase within both strings.
    return row.length == length && CompareNoCase(row.word, text, length) == 0;
}

int KeywordExclusionCount() { return kStopWordCount; }

const char* KeywordExclusionWord(int slot) {
    return slot >= 0 && slot < kStopWordCount ? kStopWords[slot].word : nullptr;
}
