// Shared steps of the three keyword lookups: lowercasing the name and the
// perfect-hash probe.
#include <cstring>

#include "compiler/KeywordTables.h"
#include "core/JenkinsHash.h"
#include "core/String.h"

// Writes the lowercased name into buffer and returns its length, or -1 when it does not fit below
// limit. Precondition: buffer holds kKeywordBufferSize bytes and limit is no larger. The buffer is
// zeroed first, so every byte after the name is NUL.
int LowerKeyword(const char* name, int length, int limit, char* buffer) {
    // With -1 the length is found by strnlen, capped at limit, so an unterminated name of limit
    // bytes is rejected by the next check.
    if (length == -1) length = static_cast<int>(strnlen(name, limit));
    if (length < 0 || length >= limit) return -1;
    std::memset(buffer, 0, kKeywordBufferSize);
    for (int i = 0; i < length; i++) {
        buffer[i] = LowerAscii(name[i]);
    }
    return length;
}

int KeywordRowIndex(const KeywordTableShape& shape, const unsigned char* map, const char* lowered,
                    int length) {
    uint32_t h = JenkinsHashPadded(lowered, static_cast<uint32_t>(length), kKeywordHashSeed);
    // Any input maps to some row, so callers must still compare the row's name with the lowered
    // text.
    int row = map[h >> shape.shift] ^ static_cast<int>((h >> shape.low_shift) & shape.mask);
    return row < shape.row_count ? row : -1;
}
