// Equality of short byte runs (names, process ids, timestamp prefixes), done in
// line eight bytes at a time: the log readers compare several per line, and a
// library call costs more than the comparison itself.
#pragma once

#include <cstdint>
#include <cstring>

inline bool SameShortBytes(const char* a, const char* b, int length) {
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
