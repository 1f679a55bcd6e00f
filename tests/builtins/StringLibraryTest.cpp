// ZKBString's byte-string rows: trimming, character classes, single bytes, substrings, case,
// padding, comparison, searching, fields, replacement and placeholders.
#include <climits>
#include <string>
#include <vector>

#include "hostbinding/HostProvider.h"
#include "tests/builtins/LibraryFixture.h"

namespace {

// One row call: the row's name, its arguments as texts, and the text its result must read as.
struct TextCase {
    const char* row;
    std::vector<std::string> arguments;
    std::string expected;
};

class StringTest : public LibraryFixture {
   protected:
    StringTest() : LibraryFixture(ZKB_STRING_LIBRARY) {}

    // Calls a row with text arguments (a text of digits also reads as an integer).
    ScriptValue CallTexts(const std::string& row, const std::vector<std::string>& arguments) {
        std::vector<ScriptValue> values;
        std::vector<Variable*> pointers;
        for (const std::string& argument : arguments) values.push_back(Text(argument));
        for (ScriptValue& value : values) pointers.push_back(value);
        return Call(row, pointers);
    }

    void RunCases(const std::vector<TextCase>& cases) {
        for (const TextCase& c : cases) {
            std::string arguments;
            // The arguments are quoted one by one so that spaces and empty arguments show up in
            // the failure message.
            for (const std::string& a : c.arguments) arguments += "'" + a + "' ";
            EXPECT_EQ(CallTexts(c.row, c.arguments).Text(), c.expected)
                << c.row << " " << arguments;
        }
    }
};

TEST_F(StringTest, TrimsTexts) {
    // White space is space, tab, CR, LF, VT and FF. A text of white space alone, like an empty
    // text, trims to "".
    RunCases({
        {"trim", {" \t\r\n\v\fa b \n"}, "a b"},
        {"ltrim", {"  a b  "}, "a b  "},
        {"rtrim", {"  a b  "}, "  a b"},
        {"trim", {"   "}, ""},
        {"trim", {""}, ""},
        {"trim", {"\xA0x\xA0"}, "\xA0x\xA0"},  // bytes above 127 are no white space
    });
}

TEST_F(StringTest, TrimsArraysAndStructuresAtTheSameKeys) {
    ScriptValue name = Text("  Ann "), city = Text(" Oslo"), inner = Text("\tx ");
    ScriptValue nested = Array({&inner});
    ScriptValue first = Structure({{"name", &name}, {"city", &city}});
    ScriptValue second = Structure({{"tags", &nested}});
    ScriptValue people = Array({&first, &second});
    // Trimming an aggregate gives a new value with the same keys, trimmed all the way down through
    // nested arrays and structures. Structure members dump in key order, so city comes before
    // name.
    EXPECT_EQ(Call("trim", {people}).Dump(), "[1:{city:Oslo,name:Ann},2:{tags:[1:x]}]");
    EXPECT_EQ(Call("ltrim", {people}).Dump(), "[1:{city:Oslo,name:Ann },2:{tags:[1:x ]}]");
    // The argument itself is left as it was.
    EXPECT_EQ(name.Text(), "  Ann ");

    // Gaps keep their indices.
    ScriptValue gappy = Texts({" a "});
    ScriptValue later = Text(" c ");
    // Setting index 5 leaves indices 2 to 4 missing.
    zkVariable_Set_Array_Element(5, later.Handle(), gappy.Handle());
    EXPECT_EQ(Call("rtrim", {gappy}).Dump(), "[1: a,5: c]");
    // Array walks count from 1: an element at index 0 is left out, not the end of the walk.
    ScriptValue zero = Text(" 0 ");
    zkVariable_Set_Array_Element(0, zero.Handle(), gappy.Handle());
    EXPECT_EQ(Call("rtrim", {gappy}).Dump(), "[1: a,5: c]");
}

// A row gives 1 only when every byte of the text is in its class, so each "no" text has one byte
// that fails. The iscntrl text is built with an explicit length of 4 so that its NUL byte is
// included.
TEST_F(StringTest, CharacterClassesHoldForEveryByte) {
    const struct {
        const char* row;
        std::string yes;
        std::string no;
    } cases[] = {
        {"isspace", " \t\n\v\f\r", " x"}, {"isalpha", "azAZ", "a1"},
        {"isupper", "AZ", "Az"},          {"islower", "az", "aZ"},
        {"isdigit", "0123456789", "12a"}, {"isxdigit", "09afAF", "0g"},
        {"isalnum", "a1Z9", "a_1"},       {"ispunct", "!/:@[`{~", "!a"},
        {"isgraph", "!~aZ", "a b"},       {"iscntrl", std::string("\x01\x1f\x7f\0", 4), "\x01 "},
        {"isascii", "\x7f a", "a\x80"},   {"isprint", " ~a", "a\x7f"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CallTexts(c.row, {c.yes}).Integer(), 1) << c.row;
        EXPECT_EQ(CallTexts(c.row, {c.no}).Integer(), 0) << c.row;
        // An empty text has no byte that fails, so every class gives 1.
        EXPECT_EQ(CallTexts(c.row, {""}).Integer(), 1) << c.row;
        EXPECT_EQ(CallTexts(c.row, {"\xE9"}).Integer(), 0) << c.row;  // no class above 127
    }
}

TEST_F(StringTest, SingleBytes) {
    // asciivalue gives the byte of a one-byte text as 0 to 255, and 0 for empty or longer texts.
    EXPECT_EQ(CallTexts("asciivalue", {"AB"}).Integer(), 0);
    EXPECT_EQ(CallTexts("asciivalue", {"A"}).Integer(), 65);
    EXPECT_EQ(CallTexts("asciivalue", {"\xFF"}).Integer(), 255);
    EXPECT_EQ(CallTexts("asciivalue", {""}).Integer(), 0);
    // asciichar keeps the low byte of its integer: 321 - 256 = 65 gives "A", and -1 gives byte
    // 255.
    EXPECT_EQ(CallTexts("asciichar", {"321"}).Text(), "A");
    EXPECT_EQ(CallTexts("asciichar", {"0"}).Text(), std::string(1, '\0'));
    EXPECT_EQ(CallTexts("asciichar", {"-1"}).Text(), "\xFF");
}

TEST_F(StringTest, SubstringsCaseAndLength) {
    // Substring offsets count from 1, and offsets below 1 start at the first byte, so both 0 and
    // -5 start at "h". A length that reaches past the end is cut at the end. An offset past the
    // end, or a length of 0 or less, gives "". Offsets and lengths near INT_MAX give results with
    // no overflow. Case changes touch ASCII letters only, and len counts bytes, so "h\xE9llo" has
    // 5.
    RunCases({
        {"substring", {"hello", "0", "2"}, "he"},
        {"substring", {"hello", "4", "10"}, "lo"},
        {"substring", {"hello", "6", "1"}, ""},
        {"substring", {"hello", "2", "0"}, ""},
        {"substring", {"hello", "2", "-3"}, ""},
        {"substring", {"hello", "-5", "3"}, "hel"},
        {"substring", {"hello", "2", "2147483647"}, "ello"},
        {"substring", {"hello", "2147483647", "2147483647"}, ""},
        {"substring", {"", "1", "1"}, ""},
        {"toupper", {"abz AZ_\xE9"}, "ABZ AZ_\xE9"},
        {"tolower", {"ABZ az_\xC9"}, "abz az_\xC9"},
        {"toupper", {""}, ""},
        {"len", {"h\xE9llo"}, "5"},
        {"len", {""}, "0"},
    });
    ScriptValue text = Text("referenced");
    // The _var rows take a variable, and the variable is not changed by the call.
    EXPECT_EQ(CallText("substring_var", {text, Integer(3), Integer(3)}), "fer");
    EXPECT_EQ(CallInteger("len_var", {text}), 10);
    EXPECT_EQ(text.Text(), "referenced");
}

TEST_F(StringTest, Padding) {
    // Padding fills up to the given total length with the first byte of the pad text, so "xy" pads
    // with "x". An empty pad text, or a length at or below the current size or negative, leaves
    // the text as it is.
    RunCases({
        {"padl", {"7", "3", "0"}, "007"},
        {"padr", {"7", "3", "xy"}, "7xx"},
        {"padl", {"7", "3", ""}, "7"},
        {"padr", {"abc", "2", "."}, "abc"},
        {"padr", {"abc", "3", "."}, "abc"},
        {"padl", {"abc", "-1", "."}, "abc"},
        {"padl", {"", "2", " "}, "  "},
        // Lengths past the limit of 1 MiB leave the string as it is.
        {"padl", {"ab", "1048577", "x"}, "ab"},
        {"padr", {"ab", "200000000", "x"}, "ab"},
        {"padr", {"ab", "2147483647", "x"}, "ab"},
    });
    // A length of exactly 1048576 is still within the limit and gives a text of that size.
    EXPECT_EQ(CallTexts("padr", {"ab", "1048576", "x"}).Text().size(), 1048576u);
    // The padded text is handed over with a NUL after it.
    ScriptValue padded = CallTexts("padl", {"ab", "4", "-"});
    int length = 0;
    // zkVariable_Value returns the bytes of the value and writes its length.
    const char* bytes = zkVariable_Value(padded.Handle(), &length);
    ASSERT_EQ(length, 4);
    EXPECT_EQ(bytes[4], '\0');
}

TEST_F(StringTest, Comparisons) {
    const struct {
        const char* row;
        std::string left;
        std::string right;
        int expected;
    } cases[] = {
        {"strcmp", "ab", "abc", -1},
        {"strcmp", "b", "abc", 1},
        {"strcmp", "abc", "abc", 0},
        {"strcmp", "abc", "ab", 1},
        {"strcmp", "", "", 0},
        {"strcmp", "a", "\xE9", -1},  // unsigned bytes
        {"strcmp", "A", "a", -1},
        {"strcasecmp", "ABC", "abc", 0},
        {"strcasecmp", "a_", "aZ", 1},    // "_" sorts after the letters
        {"strcasecmp", "\xE9", "a", -1},  // bytes above 127 sort below ASCII
        {"strcasecmp", "abc", "ABCD", -1},
        {"strcasecmp", "b", "A", 1},
        {"strcmp", std::string("a\0b", 3), std::string("a\0c", 3), -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CallTexts(c.row, {c.left, c.right}).Integer(), c.expected)
            << c.row << " " << c.left << " " << c.right;
    }
}

TEST_F(StringTest, IndexOfForwardAndBackward) {
    const struct {
        const char* row;
        std::string needle;
        std::string haystack;
        int offset;
        int expected;
    } cases[] = {
        {"indexof", "l", "hello", 1, 3},       {"indexof", "l", "hello", 4, 4},
        {"indexof", "l", "hello", 5, 0},       {"indexof", "l", "hello", 0, 0},
        {"indexof", "", "hello", 2, 2},        {"indexof", "", "hello", 6, 6},
        {"indexof", "", "hello", 7, 0},        {"indexof", "lo", "hello", 5, 0},
        {"indexof", "L", "hello", 1, 0},       {"indexofi", "LL", "heLlo", 1, 3},
        {"indexofl", "l", "hello", 5, 4},      {"indexofl", "l", "hello", 3, 3},
        {"indexofl", "l", "hello", 6, 0},      {"indexofl", "l", "hello", 0, 0},
        {"indexofl", "ll", "hello", 3, 0},     {"indexofl", "ll", "hello", 4, 3},
        {"indexofl", "", "hello", 2, 2},       {"indexofl", "hello!", "hello", 5, 0},
        {"indexofli", "L", "heLlo", 5, 4},     {"indexofl", "L", "hello", 5, 0},
        {"indexof", "l", "hello", INT_MIN, 0},
    };
    for (const auto& c : cases) {
        ScriptValue haystack = Text(c.haystack);
        EXPECT_EQ(CallInteger(c.row, {Text(c.needle), haystack, Integer(c.offset)}), c.expected)
            << c.row << " '" << c.needle << "' in '" << c.haystack << "' from " << c.offset;
    }
}

// From 300 bytes on the search is another algorithm; the answers stay the same.
TEST_F(StringTest, IndexOfOverLongTexts) {
    // The texts are laid out as 400 "a", then "NeedLe" at 401 to 406, then 400 "b" at 407 to 806,
    // then "needle" at 807 to 812. indexofl at offset 812 finds 807, at 811 it finds nothing in
    // case, and the case-insensitive search falls back to 401.
    std::string haystack = std::string(400, 'a') + "NeedLe" + std::string(400, 'b') + "needle";
    const struct {
        const char* row;
        int offset;
        int expected;
    } cases[] = {
        {"indexof", 1, 807},    {"indexofi", 1, 401}, {"indexofi", 402, 807},  {"indexof", 808, 0},
        {"indexofl", 812, 807}, {"indexofl", 811, 0}, {"indexofli", 811, 401},
    };
    ScriptValue text = Text(haystack);
    for (const auto& c : cases) {
        EXPECT_EQ(CallInteger(c.row, {Text("needle"), text, Integer(c.offset)}), c.expected)
            << c.row << " " << c.offset;
    }
}

TEST_F(StringTest, GetTokenFields) {
    // gettoken gives field n, counted from 1, split at any byte of the separator set. A field of 0
    // or past the end gives "". An empty set leaves the whole text as field 1, and "," splits into
    // two empty fields.
    RunCases({
        {"gettoken", {"a,b,,c", ",", "1"}, "a"},
        {"gettoken", {"a,b,,c", ",", "2"}, "b"},
        {"gettoken", {"a,b,,c", ",", "3"}, ""},
        {"gettoken", {"a,b,,c", ",", "4"}, "c"},
        {"gettoken", {"a,b,,c", ",", "5"}, ""},
        {"gettoken", {"a,b,,c", ",", "0"}, ""},
        {"gettoken", {"a;b", ",;", "2"}, "b"},
        {"gettoken", {"a,b", "", "1"}, "a,b"},
        {"gettoken", {"a,b", "", "2"}, ""},
        {"gettoken", {",", ",", "2"}, ""},
    });
}

TEST_F(StringTest, GlobalReplacement) {
    // Matches are replaced left to right without overlap, so "aaa" with "aa" becomes "b" then "a".
    // Replaced text is not searched again, so "a" into "aa" gives six bytes. An empty search text
    // changes nothing.
    RunCases({
        {"glosub", {"aaa", "aa", "b"}, "ba"},
        {"glosub", {"aaa", "a", "aa"}, "aaaaaa"},
        {"glosub", {"abc", "x", "y"}, "abc"},
        {"glosub", {"abc", "", "y"}, "abc"},
        {"glosub", {"a.b.c", ".", ""}, "abc"},
        {"glosub", {"", "a", "b"}, ""},
    });
    ScriptValue search = Texts({"a", "b"}), replace = Texts({"b", "c"});
    // The pairs are applied in turn: "a" to "b" gives "bb", then "b" to "c" gives "cc".
    EXPECT_EQ(CallText("glosub_array", {Text("ab"), search, replace}), "cc");
    // A missing replacement counts as "", an empty search text replaces nothing.
    ScriptValue search2 = Texts({"x", "", "o"}), replace2 = Texts({"y"});
    // In "box", "x" to "y" gives "boy", the empty search is skipped, and "o" with no replacement
    // is removed, giving "by".
    EXPECT_EQ(CallText("glosub_array", {Text("box"), search2, replace2}), "by");
    ScriptValue scalar = Text("a");
    // A scalar given as the search array leaves the text as it is.
    EXPECT_EQ(CallText("glosub_array", {Text("abc"), scalar, replace}), "abc");
}

TEST_F(StringTest, TokenizeReplacesKnownPlaceholders) {
    ScriptValue token = Text("name"), value = Text("Ann");
    ScriptValue other_token = Text("x%"), other_value = Text("X");
    ScriptValue no_value = Text("a");
    ScriptValue entry = Structure({{"token", &token}, {"value", &value}});
    ScriptValue incomplete = Structure({{"token", &no_value}});
    ScriptValue second = Structure({{"token", &other_token}, {"value", &other_value}});
    // Entries are structures with "token" and "value" members, and a placeholder is "%" token "%".
    ScriptValue entries = Array({&entry, &incomplete, &second});
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"Hi %name%, 100%", "Hi Ann, 100%"},
        {"%x%y%", "%x%y%"},
        {"%name%%name%", "AnnAnn"},
        {"%Name%", "%Name%"},
        {"%a%", "%a%"},  // the entry without a value takes no part
        {"%%name%", "%%name%"},
        {std::string("%name%\0%name%", 13), std::string("Ann\0%name%", 10)},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CallText("tokenize", {Text(c.text), entries}), c.expected) << c.text;
    }
    ScriptValue none = Text("");
    // A scalar passed as the entries leaves the text as it is.
    EXPECT_EQ(CallText("tokenize", {Text("%name%"), none}), "%name%");
}

// Results that would pass the longest text of a value (2^31 - 2 bytes) are refused before they
// are built, and the row gives "": a 1 MiB text whose every byte becomes 2 KiB, and a text of
// placeholders whose value is 4 KiB.
TEST_F(StringTest, ResultsLongerThanAValueAreRefused) {
    std::string mebibyte(1 << 20, 'a');
    std::string wide(2048, 'w');
    // Each of the 2^20 bytes becomes 2048, which makes 2^31 bytes, so the result is refused; with
    // "ww" it is 2 MiB and is built.
    EXPECT_EQ(CallTexts("glosub", {mebibyte, "a", wide}).Text(), "");
    EXPECT_EQ(CallTexts("glosub", {mebibyte, "a", "ww"}).Text(), std::string(2 << 20, 'w'));
    ScriptValue search = Texts({"b", "a"}), replace = Texts({"c", wide});
    // The first pair matches nothing, and the second one makes the same 2^31 bytes as above.
    EXPECT_EQ(CallText("glosub_array", {Text(mebibyte), search, replace}), "");
    ScriptValue token = Text("x"), value = Text(std::string(4096, 'v'));
    ScriptValue entry = Structure({{"token", &token}, {"value", &value}});
    ScriptValue entries = Array({&entry});
    std::string placeholders;
    // 600000 placeholders of 3 bytes, each turned into 4096 bytes, give 2457600000 bytes, past
    // 2147483646.
    for (int i = 0; i < 600000; i++) placeholders += "%x%";
    EXPECT_EQ(CallText("tokenize", {Text(placeholders), entries}), "");
}

}  // namespace
