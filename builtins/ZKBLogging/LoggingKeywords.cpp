/*
 * Finds a keyword's value by hashing the word without regard to case, picking a row from the hash,
 * and accepting the row only when its word matches.
 */
#include "builtins/ZKBLogging/LoggingKeywords.h"

#include "core/JenkinsHash.h"
#include "core/String.h"

namespace {

constexpr uint32_t kLoggingKeywordSeed = 256;

}  // namespace

int LoggingKeywordValue(const LoggingKeywordTable& table, const char* word, int length) {
    if (length < 0) return 0;
    uint32_t hash = JenkinsHashNoCase(word, static_cast<uint32_t>(length), kLoggingKeywordSeed);
    // The map entry chosen by the hash's high bits is XORed with a masked slice of lower bits.
    int row =
        table.map[hash >> table.shift] ^ static_cast<int>((hash >> table.low_shift) & table.mask);
    if (row >= table.row_count) return 0;
    const LoggingKeyword& keyword = table.rows[row];
    // Any other word that lands on this row gives 0.
    return keyword.length == length && CompareNoCase(keyword.word, word, length) == 0
               ? keyword.value
               : 0;
}
