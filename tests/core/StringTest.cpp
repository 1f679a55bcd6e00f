/*
 * Tests String, a byte string with an explicit length that allows embedded NULs, a NUL after the
 * text and a heap block whose capacity grows in steps of 24. A default String is null, with no
 * block, which is distinct from an empty one. Blocks can be handed in with Adopt and taken out
 * with Detach. The tests cover number formatting, concatenation, substrings, searches,
 * case-insensitive comparison and in-place edits, and most of them check Length as well as Text,
 * because several edits change only the length.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/String.h"

namespace {

// Uses Length rather than the NUL, so embedded NULs are kept.
std::string Bytes(const String& s) { return std::string(s.Text(), s.Length()); }

// The capacity is length + 1, rounded up to a multiple of 24. "abc" needs 4 and gets 24; 23
// characters need exactly 24; 24 characters need 25 and get 48. Appending one byte to 23
// characters likewise needs 25.
TEST(String, CapacityIsExactNeedRoundedTo24) {
    String s("abc", -1);
    EXPECT_EQ(s.Capacity(), 24);
    EXPECT_EQ(s.Length(), 3);
    s.Assign(std::string(23, 'x').c_str(), -1);
    EXPECT_EQ(s.Capacity(), 24);
    s.Assign(std::string(24, 'x').c_str(), -1);
    EXPECT_EQ(s.Capacity(), 48);
    s.Assign("ab", -1);  // a shorter text never shrinks the block
    EXPECT_EQ(s.Capacity(), 48);
    s.Assign("", 0);
    EXPECT_EQ(s.Capacity(), 48);
    EXPECT_EQ(s.Length(), 0);
    EXPECT_STREQ(s.Text(), "");

    String t(std::string(23, 'y').c_str(), -1);
    t.Append("z", 1);
    EXPECT_EQ(t.Capacity(), 48);
    EXPECT_EQ(t.Length(), 24);
}

// Appending a char grows one step early. At length 22 the new length of 23 plus the NUL would fit
// in 24, yet the block moves to 48.
TEST(String, AppendCharGrowsIn24ByteSteps) {
    String s(std::string(21, 'a').c_str(), -1);
    s.Append('b');
    EXPECT_EQ(s.Capacity(), 24);  // length 21 stays in place
    s.Append('c');
    EXPECT_EQ(s.Capacity(), 48);  // length 22 grows
    EXPECT_EQ(Bytes(s), std::string(21, 'a') + "bc");
}

// A null string reads as "" with capacity 0. Copying it allocates a 24-byte block, so the copy is
// not null, but assigning it to another string changes nothing. Left(-1) gives null while Left(0)
// gives an empty non-null string. A substring that starts past the end is empty.
TEST(String, NullAndEmptyStrings) {
    String null_string;
    EXPECT_TRUE(null_string.IsNull());
    EXPECT_STREQ(null_string.Text(), "");
    EXPECT_EQ(null_string.Capacity(), 0);

    String copy(null_string);  // a copy of a null string has a block
    EXPECT_FALSE(copy.IsNull());
    EXPECT_EQ(copy.Capacity(), 24);

    String target("keep", -1);
    target = null_string;  // assigning a null string changes nothing
    EXPECT_EQ(Bytes(target), "keep");

    EXPECT_TRUE(String("abc", -1).Left(-1).IsNull());
    String left0 = String("abc", -1).Left(0);
    EXPECT_FALSE(left0.IsNull());
    EXPECT_EQ(left0.Length(), 0);
    EXPECT_EQ(String("abc", -1).Substring(5, 9).Length(), 0);
}

TEST(String, AdoptAndDetachHandOverBlocks) {
    char* block = new char[10];
    std::memcpy(block, "hello", 5);
    // The block is taken over as it is because capacity 10 leaves room for the NUL after 5 bytes.
    // Detach returns the same block with its length and capacity and leaves the string null, so
    // the caller owns the block.
    String s(block, 5, 10);
    EXPECT_EQ(s.Text(), block);  // kept as is
    EXPECT_EQ(s.Capacity(), 10);
    EXPECT_STREQ(s.Text(), "hello");

    int length = -1;
    int capacity = -1;
    char* detached = s.Detach(&length, &capacity);
    EXPECT_EQ(detached, block);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(capacity, 10);
    EXPECT_TRUE(s.IsNull());

    // A block with no room for the NUL is copied into a rounded block.
    s.Adopt(detached, 10, 10);
    EXPECT_NE(s.Text(), detached);
    EXPECT_EQ(s.Capacity(), 24);
    EXPECT_EQ(s.Length(), 10);
}

TEST(String, NumbersAsText) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {{2.5, "2.5"},           {100.0, "100"},   {0.0, "0"},
                          {1.5, "1.5"},           {-0.25, "-0.25"}, {3.0, "3"},
                          {0.1234567, "0.123457"}};
    for (const Case& c : cases) {
        String s;
        s = c.value;
        EXPECT_STREQ(s.Text(), c.text) << c.value;
        EXPECT_EQ(s.Capacity(), 128);
        EXPECT_STREQ((String("x=", -1) + c.value).Text(), (std::string("x=") + c.text).c_str());
    }
    String i;
    i = -42;
    EXPECT_STREQ(i.Text(), "-42");
    EXPECT_EQ(i.Capacity(), 24);
    EXPECT_STREQ((String() + 7).Text(), "7");
    i += 5;
    EXPECT_STREQ(i.Text(), "-425");
}

// Huge doubles are written in full with no point: 1e300 gives 301 characters. "v" plus -DBL_MAX
// gives 1 + 1 + 309 characters.
TEST(String, HugeDoubleGetsABlockOfItsSize) {
    String s;
    s = 1e300;
    EXPECT_EQ(s.Length(), 301);  // every integer digit, no point
    EXPECT_EQ(s.Text()[0], '1');
    EXPECT_EQ(std::strchr(s.Text(), '.'), nullptr);
    EXPECT_GT(s.Capacity(), s.Length());
    String t = String("v", -1) + -1.7976931348623157e308;
    EXPECT_EQ(t.Length(), 1 + 1 + 309);
}

// A null String or a null char pointer adds nothing. Appending a string to itself doubles it,
// giving "abab". Prepending a NUL char adds nothing. Prepend with a length takes only that many
// bytes. Prepending to a null string creates one.
TEST(String, ConcatenationOperators) {
    String a("ab", -1);
    String null_string;
    EXPECT_STREQ((a + String("cd", -1)).Text(), "abcd");
    EXPECT_STREQ((a + null_string).Text(), "ab");
    EXPECT_STREQ((a + static_cast<const char*>(nullptr)).Text(), "ab");
    EXPECT_STREQ(("x" + a).Text(), "xab");
    EXPECT_STREQ((a + 'c').Text(), "abc");
    EXPECT_STREQ(('c' + a).Text(), "cab");
    a += a;  // appending itself
    EXPECT_STREQ(a.Text(), "abab");
    a.Prepend('>');
    a.Prepend('\0');  // a NUL prepends nothing
    EXPECT_STREQ(a.Text(), ">abab");
    a.Prepend("12", 1);
    EXPECT_STREQ(a.Text(), "1>abab");
    String p;
    p.Prepend("new", -1);
    EXPECT_STREQ(p.Text(), "new");
}

// Concatenation and ContainsChar look past the NUL, but From measures its source with the NUL, so
// From(0) yields only "a".
TEST(String, KeepsEmbeddedNulBytes) {
    String s("a\0b", 3);
    EXPECT_EQ(s.Length(), 3);
    String copy = s + String("\0c", 2);
    EXPECT_EQ(Bytes(copy), std::string("a\0b\0c", 5));
    EXPECT_EQ(s.ContainsChar('b', 0), 1);
    EXPECT_EQ(Bytes(s.From(0)), "a");  // From measures
}

// Substring's end is exclusive and clamped to the length. After(i) starts at i + 1. AfterFirst and
// FromFirst search from the given start; FromFirst keeps the separator. A missing separator gives
// "" for AfterFirst and FromFirst but the whole text for BeforeFirst. Padding never truncates.
TEST(String, Substrings) {
    String s("key=value=x", -1);
    EXPECT_STREQ(s.Substring(4, 9).Text(), "value");
    EXPECT_STREQ(s.Substring(4, 99).Text(), "value=x");
    EXPECT_STREQ(s.Left(3).Text(), "key");
    EXPECT_STREQ(s.Left(99).Text(), "key=value=x");
    EXPECT_STREQ(s.From(4).Text(), "value=x");
    EXPECT_STREQ(s.From(11).Text(), "");
    EXPECT_STREQ(s.After(3).Text(), "value=x");
    EXPECT_STREQ(s.After(10).Text(), "");
    EXPECT_STREQ(s.AfterFirst("=", 0).Text(), "value=x");
    EXPECT_STREQ(s.AfterFirst("=", 4).Text(), "x");
    EXPECT_STREQ(s.AfterFirst("#", 0).Text(), "");
    EXPECT_STREQ(s.BeforeFirst("=").Text(), "key");
    EXPECT_STREQ(s.BeforeFirst("#").Text(), "key=value=x");
    EXPECT_STREQ(s.FromFirst("=", 4).Text(), "=x");
    EXPECT_STREQ(s.FromFirst("#", 0).Text(), "");
    EXPECT_STREQ(String("MiXed_1", -1).ToLowerCopy().Text(), "mixed_1");
    EXPECT_STREQ(String("MiXed_1", -1).ToUpperCopy().Text(), "MIXED_1");
    EXPECT_STREQ(String("7", -1).PadLeft(3, '0').Text(), "007");
    EXPECT_STREQ(String("7", -1).PadRight(3, '.').Text(), "7..");
    EXPECT_STREQ(String("1234", -1).PadLeft(3, '0').Text(), "1234");
}

// Count counts overlapping matches: "aa" occurs 3 times in "aaaa", at 0, 1 and 2. An empty pattern
// counts 0 and is never found. Find and ContainsChar search from the given start. HasCharAt at the
// index equal to the length sees the terminating NUL, and this holds even for a null string.
TEST(String, Queries) {
    String s("aaaa", -1);
    EXPECT_EQ(s.Count("aa"), 3);
    EXPECT_EQ(s.Count(""), 0);
    EXPECT_EQ(s.Find(""), -1);
    EXPECT_EQ(String("ab", -1).Find("abc", 0), -1);
    EXPECT_EQ(String("xabcab", -1).Find("ab", 2), 4);
    EXPECT_EQ(String("xabcab", -1).Find("ab", 6), -1);
    EXPECT_EQ(String("xabcab", -1).Contains("bc"), 1);
    EXPECT_EQ(String("xabcab", -1).ContainsChar('x', 1), 0);
    EXPECT_EQ(String("abc", -1).HasCharAt('c', 2), 1);
    EXPECT_EQ(String("abc", -1).HasCharAt('\0', 3), 1);  // the terminating NUL
    EXPECT_EQ(String("abc", -1).HasCharAt('c', 4), 0);
    EXPECT_EQ(String().HasCharAt('\0', 0), 1);
}

// The text must match the whole tail from start: ".zk" at 4 fails because 4 characters remain, and
// an empty text matches only at start == length (8). Only letters are folded, so '[' and '{',
// which differ by 0x20 as cases do, still differ.
TEST(String, TailEqualsNoCaseFoldsBothSides) {
    struct Case {
        const char* string;
        const char* text;
        int start;
        int expected;
    };
    const Case cases[] = {
        {"file.zka", ".ZKA", 4, 1}, {"file.zka", ".ZKA", 5, 0}, {"file.ZKA", ".zka", 4, 1},
        {"file.zka", ".zk", 4, 0},  {"file.zka", "", 8, 1},     {"file.zka", "", 9, 0},
        {"a[", "A{", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(String(c.string, -1).TailEqualsNoCase(c.text, c.start), c.expected)
            << c.string << " " << c.text << " " << c.start;
    }
}

// A trailing empty item is filled but not counted, so "a,b," returns 2. Empty items between
// separators count. max_items caps the count. An empty separator yields the whole text as one
// item. Empty text returns 0.
TEST(String, Split) {
    struct Case {
        const char* text;
        const char* separator;
        int max_items;
        int expected;
        const char* items[5];
    };
    const Case cases[] = {
        {"a,b,", ",", 5, 2, {"a", "b", ""}},
        {"a,b,c", ",", 2, 2, {"a", "b"}},
        {"a,,b", ",", 5, 3, {"a", "", "b"}},
        {"a::b", "::", 5, 2, {"a", "b"}},
        {"a,b", "", 5, 1, {"a,b"}},
        {"a,b", ",", 0, 0, {}},
        {"", ",", 3, 0, {""}},
    };
    for (const Case& c : cases) {
        String items[5];
        int n = String(c.text, -1).Split(items, c.max_items, c.separator);
        EXPECT_EQ(n, c.expected) << c.text;
        for (int i = 0; i < 5 && c.items[i] != nullptr; i++) {
            EXPECT_STREQ(items[i].Text(), c.items[i]) << c.text << " item " << i;
        }
    }
}

// Replacement text is not searched again, so "aaa" becomes six a's. A null replacement deletes
// each match. An empty pattern changes nothing.
TEST(String, ReplaceAll) {
    struct Case {
        const char* text;
        const char* find;
        const char* replacement;
        const char* expected;
    };
    const Case cases[] = {
        {"aaa", "a", "aa", "aaaaaa"}, {"axbx", "x", nullptr, "ab"}, {"abc", "", "x", "abc"},
        {"abc", "z", "x", "abc"},     {"x", "x", nullptr, ""},      {"a--b--", "--", "+", "a+b+"},
    };
    for (const Case& c : cases) {
        String s(c.text, -1);
        s.ReplaceAll(c.find, c.replacement);
        EXPECT_STREQ(s.Text(), c.expected) << c.text;
        EXPECT_EQ(s.Length(), static_cast<int>(std::strlen(c.expected)));
    }
}

// CollapseWhitespace turns runs of two or more whitespace characters into one space but leaves a
// single tab alone. SetQuoteEscaped puts a backslash before each quote that does not already have
// one. Edits leave a null string null.
TEST(String, WhiteSpaceEdits) {
    struct Case {
        const char* text;
        void (String::*edit)();
        const char* expected;
    };
    const Case cases[] = {
        {"a \t\r\n b", &String::CollapseWhitespace, "a b"},
        {"a\tb  c", &String::CollapseWhitespace, "a\tb c"},
        {" \t x y \r\n", &String::Trim, "x y"},
        {" \t\r\n ", &String::Trim, ""},
        {"  x y ", &String::TrimLeft, "x y "},
        {"  x y \n", &String::TrimRight, "  x y"},
        {"it's", &String::SetQuoteEscaped, "it\\'s"},
        {"\\'a'", &String::SetQuoteEscaped, "\\'a\\'"},
        {"'", &String::SetQuoteEscaped, "\\'"},
    };
    for (const Case& c : cases) {
        String s(c.text, -1);
        (s.*c.edit)();
        EXPECT_STREQ(s.Text(), c.expected) << c.text;
        EXPECT_EQ(s.Length(), static_cast<int>(std::strlen(c.expected)));
    }
    String null_string;
    null_string.Trim();
    null_string.CollapseWhitespace();
    EXPECT_TRUE(null_string.IsNull());
}

TEST(String, TruncateAndChopKeepTheBytes) {
    String s("abcdef", -1);
    // Truncate only lowers the length, so the byte at the new end stays 'e' until Append writes
    // over it and terminates the text.
    s.Truncate(4);
    EXPECT_EQ(s.Length(), 4);
    EXPECT_EQ(s.Text()[4], 'e');  // not rewritten
    // Truncate(-1), compared as unsigned, is larger than any length, so nothing changes. Chop
    // removes bytes from the end, but a count larger than the length does nothing.
    s.Truncate(-1);               // compared as unsigned: no change
    EXPECT_EQ(s.Length(), 4);
    s.Append("X", 1);
    EXPECT_STREQ(s.Text(), "abcdX");
    s.Chop(2);
    EXPECT_EQ(s.Length(), 3);
    s.Chop(9);
    EXPECT_EQ(s.Length(), 3);
}

TEST(String, CaseInsensitiveComparisons) {
    struct Case {
        const char* a;
        const char* b;
        int lower;
        int upper;
    };
    // CompareNoCase folds to lower case and CompareNoCaseUpper to upper case. '_' and '[' sit
    // between 'Z' and 'a' in ASCII, so they sort below letters in one and above them in the other.
    // Bytes above 0x7F sort below ASCII, as signed chars would.
    const Case cases[] = {
        {"_", "a", -1, 1},     {"ABC", "abc", 0, 0}, {"abc", "abd", -1, -1}, {"b", "A", 1, 1},
        {"\x80", "a", -1, -1}, {"a", "\xff", 1, 1},  {"[", "z", -1, 1},
    };
    for (const Case& c : cases) {
        int n = static_cast<int>(std::strlen(c.a));
        EXPECT_EQ(CompareNoCase(c.a, c.b, n), c.lower) << c.a << " " << c.b;
        EXPECT_EQ(CompareNoCaseUpper(c.a, c.b, n), c.upper) << c.a << " " << c.b;
    }
    // Only the first n bytes are compared.
    EXPECT_EQ(CompareNoCase("abX", "abY", 2), 0);
}

TEST(String, DuplicateText) {
    // The copy is a new[] block, freed with delete[].
    char* copy = DuplicateText("text");
    EXPECT_STREQ(copy, "text");
    delete[] copy;
}

}  // namespace
