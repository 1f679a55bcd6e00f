// Equality of short byte runs (names, process ids, timestamp prefixes), done in
// line eight bytes at a time: the log readers compare several per line, and a
// library call costs more than the comparison itself.
#pragma once

#include <cstdint>
#include <cstring>

inline bool SameShortBytes(const char* a, const char* b, int length) {
  int i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t x;
    uint64_t y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) return false;
  }
  for (; i < length; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}
