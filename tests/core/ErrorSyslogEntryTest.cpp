// Message patterns that pick the error messages for the system log.
#include <gtest/gtest.h>

#include "core/ErrorSyslogEntry.h"

namespace {

// Matching is a case-sensitive substring test. An empty pattern matches every message, including
// an empty one, and a pattern longer than the message never matches.
TEST(ErrorSyslogEntry, PatternMatchesAnywhereExactly) {
    struct Case {
        const char* pattern;
        const char* message;
        int matches;
    } cases[] = {
        {"", "anything", 1},      {"", "", 1},
        {"disk", "disk full", 1}, {"full", "disk full", 1},
        {"Disk", "disk full", 0}, {"disk full!", "disk full", 0},
        {"k f", "disk full", 1},  {"x", "", 0},
    };
    for (const Case& c : cases) {
        // A length of -1 has the entry measure the pattern as a C string.
        ErrorSyslogEntry entry(c.pattern, -1);
        EXPECT_EQ(c.matches, entry.Matches(String(c.message, -1)))
            << c.pattern << " in " << c.message;
    }
    // With an explicit length of 3 the embedded NUL is part of the pattern. The NUL-containing
    // message matches, but xa, which has only the prefix, does not.
    ErrorSyslogEntry nul_pattern("a\0b", 3);
    EXPECT_EQ(1, nul_pattern.Matches(String("xa\0by", 5)));
    EXPECT_EQ(0, nul_pattern.Matches(String("xa", 2)));
}

TEST(ErrorSyslogEntry, RuntimeEntryNeedsItsCode) {
    // The two-argument Matches requires both the code and the text to match.
    ErrorSyslogRuntimeEntry entry(5, "timeout", -1);
    EXPECT_EQ(1, entry.Matches(5, String("read timeout", -1)));
    EXPECT_EQ(0, entry.Matches(6, String("read timeout", -1)));
    EXPECT_EQ(0, entry.Matches(5, String("read error", -1)));
    // The one-argument form checks only the text.
    EXPECT_EQ(1, entry.Matches(String("timeout", -1)));  // the plain form ignores codes
    // An empty pattern of length 0 matches any text, but only together with code 6.
    ErrorSyslogRuntimeEntry any(6, "", 0);
    EXPECT_EQ(1, any.Matches(6, String("whatever", -1)));
    EXPECT_EQ(0, any.Matches(5, String("whatever", -1)));
}

}  // namespace
