/*
 * Checks ten substring searches, plain, reversed, case-folding, Boyer-Moore and Rabin-Karp,
 * through one table of function pointers with flags for direction and case. Each takes the pattern
 * and its length, then the text and its length, and returns the match's start offset or -1.
 * SearchIn gives every call an exact-size heap copy of the text. The functions are checked against
 * fixed cases, against std::string find and rfind on pseudo-random texts, and at text lengths on
 * both sides of kNaiveSearchSpan.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/TextSearch.h"

namespace {

using Search = int (*)(const char*, int, const char*, int);

// The two flags choose the expected column in the fixed cases and the way Expected searches and
// folds.
struct Member {
    const char* name;
    Search search;
    bool reverse;
    bool no_case;
};

const Member kMembers[] = {
    {"SearchText", SearchText, false, false},
    {"SearchTextReverse", SearchTextReverse, true, false},
    {"SearchTextNoCase", SearchTextNoCase, false, true},
    {"SearchTextReverseNoCase", SearchTextReverseNoCase, true, true},
    {"SearchTextBoyerMoore", SearchTextBoyerMoore, false, false},
    {"SearchTextBoyerMooreReverse", SearchTextBoyerMooreReverse, true, false},
    {"SearchTextBoyerMooreNoCase", SearchTextBoyerMooreNoCase, false, true},
    {"SearchTextBoyerMooreReverseNoCase", SearchTextBoyerMooreReverseNoCase, true, true},
    {"SearchTextRabinKarp", SearchTextRabinKarp, false, false},
    {"SearchTextRabinKarpNoCase", SearchTextRabinKarpNoCase, false, true},
};

// Runs the search over an exact-size heap copy of the text, so ASan catches any read
// outside the n bytes.
int SearchIn(Search search, const std::string& pattern, const std::string& text) {
    // An empty text gives a zero-length allocation, which is valid; memcpy then copies nothing.
    std::unique_ptr<char[]> exact(new char[text.size()]);
    std::memcpy(exact.get(), text.data(), text.size());
    return search(pattern.data(), static_cast<int>(pattern.size()), exact.get(),
                  static_cast<int>(text.size()));
}

// A reference answer from std::string over folded copies.
int Expected(const Member& m, std::string pattern, std::string text) {
    // An empty pattern or one longer than the text counts as no match, which matches the {"",
    // "abc"} case.
    if (pattern.empty() || pattern.size() > text.size()) return -1;
    if (m.no_case) {
        for (char& c : pattern) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // rfind gives the start of the last occurrence: "abc" in "xxabcabc" is found at 5 going
    // backward and at 2 going forward.
    size_t at = m.reverse ? text.rfind(pattern) : text.find(pattern);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

TEST(TextSearch, GivenCases) {
    struct Case {
        const char* pattern;
        const char* text;
        int forward;
        int backward;
        int forward_no_case;
        int backward_no_case;
    };
    const Case cases[] = {
        {"abc", "xxabcabc", 2, 5, 2, 5},      {"ABC", "xxabc", -1, -1, 2, 2},
        {"abcd", "abc", -1, -1, -1, -1},      {"ab", "xAB", -1, -1, 1, 1},
        {"ab", "ABxAB", -1, -1, 0, 3},        {"ab", "abxx", 0, 0, 0, 0},  // a match at offset 0
        {"xy", "abxy", 2, 2, 2, 2},  // a match ending at the last byte
        {"needle", "hay needle", 4, 4, 4, 4}, {"a", "", -1, -1, -1, -1},
        {"", "abc", -1, -1, -1, -1},          {"\xff\x80", "a\xff\x80z\xff\x80", 1, 4, 1, 4},
    };
    for (const Member& m : kMembers) {
        for (const Case& c : cases) {
            // Picks the column that fits the member's direction and case handling.
            int expected = m.reverse ? (m.no_case ? c.backward_no_case : c.backward)
                                     : (m.no_case ? c.forward_no_case : c.forward);
            EXPECT_EQ(SearchIn(m.search, c.pattern, c.text), expected)
                << m.name << "(\"" << c.pattern << "\", \"" << c.text << "\")";
        }
    }
}

TEST(TextSearch, AgreesWithAReferenceOnGeneratedTexts) {
    // Small alphabets make partial matches and repeated shifts frequent.
    uint32_t seed = 12345;
    // A linear congruential step; the comma expression stores the new seed, then returns its upper
    // 16 bits, since the low bits of such generators repeat with short periods.
    auto next = [&seed]() { return seed = seed * 1103515245u + 12345u, seed >> 16; };
    for (int round = 0; round < 3000; round++) {
        // Odd rounds mix cases so that folding matters; even rounds use a mostly 'a' alphabet for
        // many near matches.
        const char* alphabet = round % 2 ? "abAB" : "aaab";
        // Texts are 0 to 39 bytes and patterns 1 to 5, so some patterns are longer than the text
        // and some texts are empty.
        std::string text(next() % 40, ' ');
        for (char& c : text) c = alphabet[next() % 4];
        std::string pattern(1 + next() % 5, ' ');
        for (char& c : pattern) c = alphabet[next() % 4];
        for (const Member& m : kMembers) {
            // ASSERT stops at the first disagreement instead of reporting thousands of failures.
            ASSERT_EQ(SearchIn(m.search, pattern, text), Expected(m, pattern, text))
                << m.name << "(\"" << pattern << "\", \"" << text << "\")";
        }
    }
}

TEST(TextSearch, NaiveAndBoyerMooreAgreeAroundTheSpanThreshold) {
    // The text is span - 6 'x's, five pattern bytes, then one more 'x', so its length equals the
    // span in the first pass and is one past it in the second; the match starts at span - 6.
    for (int span : {kNaiveSearchSpan, kNaiveSearchSpan + 1}) {
        std::string text(span - 6, 'x');
        text += "-->Zz";
        text += 'x';
        EXPECT_EQ(SearchIn(SearchTextNoCase, "-->zZ", text), span - 6);
        EXPECT_EQ(SearchIn(SearchTextBoyerMooreNoCase, "-->zZ", text), span - 6);
    }
}

}  // namespace
