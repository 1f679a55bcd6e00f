// Equality of short byte runs (names, process ids, timestamp prefixes), done in
// line eight bytes at a time: the log readers compare several per line, and a
// library call costs more than the comparison itself. ShortBytesKey folds a
// short text into two words that are compared and hashed without reading the
// text again.
#pragma once

#include <cstdint>
#include <cstring>

[[gnu::always_inline]] inline bool SameShortBytes(const char* a, const char* b, int length) {
    if (length >= 8) {
        // Whole words, then the last eight bytes again, overlapping the ones done.
        uint64_t x;
        uint64_t y;
        for (int i = 0; i + 8 < length; i += 8) {
            std::memcpy(&x, a + i, 8);
            std::memcpy(&y, b + i, 8);
            if (x != y) return false;
        }
        std::memcpy(&x, a + length - 8, 8);
        std::memcpy(&y, b + length - 8, 8);
        return x == y;
    }
    if (length >= 4) {
        uint32_t x;
        uint32_t y;
        uint32_t u;
        uint32_t v;
        std::memcpy(&x, a, 4);
        std::memcpy(&y, b, 4);
        std::memcpy(&u, a + length - 4, 4);
        std::memcpy(&v, b + length - 4, 4);
        return x == y && u == v;
    }
    for (int i = 0; i < length; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

// The bytes of a text in two words: its first and last eight (fewer, and
// overlapping, for a shorter text). With the length they tell a text of up to
// kExactLength bytes exactly, so equal keys of such texts mean equal texts; of
// a longer text the bytes between are not in the key.
struct ShortBytesKey {
    static constexpr int kExactLength = 16;

    uint64_t first = 0;
    uint64_t last = 0;
    int length = 0;

    [[gnu::always_inline]] static ShortBytesKey Of(const char* text, int length) {
        ShortBytesKey key;
        key.length = length;
        if (length >= 8) {
            std::memcpy(&key.first, text, 8);
            std::memcpy(&key.last, text + length - 8, 8);
        } else if (length >= 4) {
            uint32_t first;
            uint32_t last;
            std::memcpy(&first, text, 4);
            std::memcpy(&last, text + length - 4, 4);
            key.first = first;
            key.last = last;
        } else if (length > 0) {
            // The first, middle and last bytes are all the bytes of 1 to 3.
            key.first = static_cast<uint8_t>(text[0]) |
                        static_cast<uint64_t>(static_cast<uint8_t>(text[length / 2])) << 8 |
                        static_cast<uint64_t>(static_cast<uint8_t>(text[length - 1])) << 16;
        }
        return key;
    }

    bool operator==(const ShortBytesKey& other) const {
        return first == other.first && last == other.last && length == other.length;
    }
    // True when equal keys mean equal texts.
    bool Exact() const { return length <= kExactLength; }
    uint64_t Hash() const {
        return (first ^ (last * 0x100000001B3ull) ^ static_cast<uint64_t>(length) << 40) *
               0x9E3779B97F4A7C15ull;
    }
};
