// Token classes of the source tokenizer, over memory texts and a source file.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "compiler/Tokenizer.h"
#include "core/win32/Win32FileManager.h"
#include "tests/support/TempDir.h"

namespace {

// "class:text" for every token up to the end of input.
std::string Tokens(const std::string& text, int expression, int words = 0) {
    // The expression flag and ExpressionWords change how the same text splits; the Classes cases
    // show both.
    Tokenizer tokenizer(text.data(), static_cast<int>(text.size()), expression);
    tokenizer.ExpressionWords() = words;
    std::string result;
    // The cap of 100 tokens stops a tokenizer that never reports the end from hanging the test.
    for (int i = 0; i < 100; i++) {
        const char* token;
        int length;
        int token_class = tokenizer.NextToken(&token, &length);
        if (!result.empty()) result += " ";
        // The end token is appended as well, with empty text, which is why every expected string
        // ends in "17:".
        result += std::to_string(token_class) + ":" + std::string(token, length);
        if (token_class == kTokenEnd) break;
    }
    return result;
}

// One tokenizer case: the input, the two mode settings passed to Tokens and the expected
// "class:text" list.
struct TokenCase {
    const char* text;
    int expression;
    int words;
    const char* tokens;
};

// A number takes one decimal point, so "1.2.3" splits into 1.2, a dot and 3. "0xg" gives 0 and a
// word. Hyphens and colons stay inside words unless ExpressionWords is set, and there a backslash
// keeps "a\-b" whole. In expression mode the text is framed by classes 10 and 11 with empty text,
// though empty input gets only the opening 10.
TEST(Tokenizer, Classes) {
    const TokenCase cases[] = {
        {"0x1F", 0, 0, "8:0x1F 17:"},
        {"0xg", 0, 0, "8:0 3:xg 17:"},
        {"1.2.3", 0, 0, "8:1.2 14:. 8:3 17:"},
        {"a++--+-", 0, 0, "3:a 7:++ 7:-- 7:+ 7:- 17:"},
        {"zkt:item zklocalized-token", 0, 0, "3:zkt:item 15:  3:zklocalized-token 17:"},
        {"a-b", 0, 1, "3:a 7:- 3:b 17:"},
        {"a\\-b", 0, 1, "3:a\\-b 17:"},
        {"1", 1, 0, "10: 8:1 11: 17:"},
        {"", 1, 0, "10: 17:"},
        {"<a b=\"c\">", 0, 0, "1:< 3:a 15:  3:b 4:= 5:\" 3:c 5:\" 0:> 17:"},
        {"!'{}().\\?", 0, 0, "2:! 6:' 10:{ 11:} 12:( 13:) 14:. 18:\\ 19:? 17:"},
        {"$*,/:[]", 0, 0, "7:$ 7:* 7:, 7:/ 7:: 7:[ 7:] 17:"},
        {" \t\r\n x", 0, 0, "15: \t\r\n  3:x 17:"},
    };
    for (const TokenCase& c : cases) {
        EXPECT_EQ(Tokens(c.text, c.expression, c.words), c.tokens) << c.text;
    }
}

// The "cd" after the NUL is never reached, even though the given length covers it.
TEST(Tokenizer, NulEndsTheInput) {
    std::string text("ab\0cd", 5);
    EXPECT_EQ(Tokens(text, 0), "3:ab 17:");
}

// NextTextRun returns the text before a tag as kTokenOther, and at the '<' itself it returns
// kTokenLess. Line() counts the line feeds consumed: two after "ab\ncd\n", three after "e\nf". The
// 'g' past the NUL is never returned.
TEST(Tokenizer, TextRunsEndAtATagOrANul) {
    std::string text("ab\ncd\n<x>e\nf\0g", 14);
    Tokenizer tokenizer(text.data(), static_cast<int>(text.size()), 0);
    const char* token;
    int length;
    EXPECT_EQ(tokenizer.NextTextRun(&token, &length), kTokenOther);
    EXPECT_EQ(std::string(token, length), "ab\ncd\n");
    EXPECT_EQ(tokenizer.Line(), 2);
    EXPECT_EQ(tokenizer.NextTextRun(&token, &length), kTokenLess);
    EXPECT_EQ(tokenizer.NextToken(&token, &length), kTokenWord);
    EXPECT_EQ(tokenizer.NextToken(&token, &length), kTokenGreater);
    EXPECT_EQ(tokenizer.NextTextRun(&token, &length), kTokenOther);
    EXPECT_EQ(std::string(token, length), "e\nf");
    EXPECT_EQ(tokenizer.Line(), 3);
    EXPECT_EQ(tokenizer.NextTextRun(&token, &length), kTokenEnd);
}

// Long runs are read a word at a time: the end and the line feeds are found
// wherever they lie, among bytes that differ from them only in the top bit.
TEST(Tokenizer, LongTextRunsEndAtTheFirstTagOrNul) {
    // Runs from 1 to 39 bytes, with both a '<' and a NUL as the stop, put the stop at every
    // position within a word and across several words.
    const char filler[] = {'a', '\n', '\xBC', '\x80', '\x8A', '=', '\n', '\x01'};
    for (char stop : {'<', '\0'}) {
        for (int at = 1; at < 40; at++) {
            std::string text;
            int feeds = 0;
            for (int i = 0; i < at; i++) {
                text += filler[i % sizeof filler];
                feeds += text.back() == '\n';
            }
            text += stop;
            // The trailing "x\n" checks that the run does not read past the stop. A feed counted
            // beyond it would make Line() exceed feeds.
            text += "x\n";
            Tokenizer tokenizer(text.data(), static_cast<int>(text.size()), 0);
            const char* token;
            int length;
            EXPECT_EQ(tokenizer.NextTextRun(&token, &length), kTokenOther) << at;
            EXPECT_EQ(length, at);
            EXPECT_EQ(tokenizer.Line(), feeds) << at;
        }
    }
}

// The peek leaves the word in place, so the next NextToken returns the same "a". The tokens that
// follow are "\n\n" (Line becomes 2), "b", " " and then the quote.
TEST(Tokenizer, CountsLinesAndPeeks) {
    std::string text = "a\n\nb 'x\ny' c";
    Tokenizer tokenizer(text.data(), static_cast<int>(text.size()), 0);
    const char* token;
    int length;
    EXPECT_EQ(tokenizer.PeekToken(&token, &length), kTokenWord);
    EXPECT_EQ(tokenizer.NextToken(&token, &length), kTokenWord);
    EXPECT_EQ(std::string(token, length), "a");
    tokenizer.NextToken(&token, &length);
    EXPECT_EQ(tokenizer.Line(), 2);
    tokenizer.NextToken(&token, &length);
    tokenizer.NextToken(&token, &length);
    EXPECT_EQ(tokenizer.NextToken(&token, &length), kTokenSingleQuote);
    // The scanned text includes the closing quote, and the feed inside it moves Line to 3.
    EXPECT_EQ(tokenizer.ScanQuoted(&token, &length, '\'', '\\'), kTokenOther);
    EXPECT_EQ(std::string(token, length), "x\ny'");
    EXPECT_EQ(tokenizer.Line(), 3);
}

// The escaped quote does not end the scan; the scan stops after the next quote, which it includes,
// and " rest" is left unread.
TEST(Tokenizer, QuotedScanHonoursEscapesAndReportsTheEnd) {
    std::string text = "a\\\"b\" rest";
    Tokenizer tokenizer(text.data(), static_cast<int>(text.size()), 0);
    const char* token;
    int length;
    EXPECT_EQ(tokenizer.ScanQuoted(&token, &length, '"', '\\'), kTokenOther);
    EXPECT_EQ(std::string(token, length), "a\\\"b\"");
    std::string open = "abc\\";
    // Input that ends on the escape character is unterminated. All 4 bytes are returned, and the
    // following call reports the end.
    Tokenizer unterminated(open.data(), static_cast<int>(open.size()), 0);
    EXPECT_EQ(unterminated.ScanQuoted(&token, &length, '"', '\\'), kTokenUnterminated);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(unterminated.ScanQuoted(&token, &length, '"', '\\'), kTokenEnd);
}

// The delimiter is matched regardless of case. The returned length is the padding plus one feed
// plus the 12-byte delimiter, so 23 for a padding of 10, and the feed inside it counts for Line.
TEST(Tokenizer, ScanToFindsTheDelimiterInAnyCase) {
    for (int padding : {10, 400}) {
        std::string text = std::string(padding, 'x') + "\n</zkcomment>tail";
        Tokenizer tokenizer(text.data(), static_cast<int>(text.size()), 0);
        const char* token;
        int length;
        EXPECT_EQ(tokenizer.ScanTo(&token, &length, "</ZkCOMMENT>", 12), kTokenOther);
        EXPECT_EQ(length, padding + 13);
        EXPECT_EQ(tokenizer.Line(), 1);
        EXPECT_EQ(tokenizer.NextToken(&token, &length), kTokenWord);
        EXPECT_EQ(std::string(token, length), "tail");
    }
    std::string text = "no end";
    Tokenizer tokenizer(text.data(), static_cast<int>(text.size()), 0);
    const char* token;
    int length;
    // With no delimiter the whole text of 6 bytes comes back as unterminated.
    EXPECT_EQ(tokenizer.ScanTo(&token, &length, "-->", 3), kTokenUnterminated);
    EXPECT_EQ(length, 6);
}

// A source file longer than what the tokenizer keeps in memory behind its scan gives the same
// tokens as the same text in memory, and tokens read long ago still show their text.
TEST(Tokenizer, AFileGivesTheTokensOfItsText) {
    // About 12 MiB of repeated tags, each with a distinct number, so that matching tokens at
    // different places cannot look alike.
    std::string text;
    for (int i = 0; text.size() < (12u << 20); i++) {
        text += "<ZkSET l.v" + std::to_string(i) + "=\"{l.x + " + std::to_string(i) + "}\"> text\n";
    }
    TempDir dir;
    const std::string path = dir / "big.zk";
    std::ofstream(path, std::ios::binary) << text;
    Win32FileManager files(nullptr);
    Tokenizer from_file(&files);
    ASSERT_TRUE(from_file.Load(path.c_str())) << from_file.Error();
    Tokenizer from_memory(text.data(), static_cast<int>(text.size()), 0);
    std::vector<std::pair<const char*, int>> early;
    for (int count = 0;; count++) {
        const char* a;
        const char* b;
        int a_length;
        int b_length;
        const int a_class = from_file.NextToken(&a, &a_length);
        const int b_class = from_memory.NextToken(&b, &b_length);
        // ASSERT stops at the first mismatch instead of logging one failure per remaining token.
        ASSERT_EQ(a_class, b_class) << count;
        ASSERT_EQ(std::string(a, a_length), std::string(b, b_length)) << count;
        // The pointers of the first 1000 tokens are kept so they can be read again after the whole
        // file has been scanned.
        if (count < 1000) early.emplace_back(a, a_length);
        if (a_class == kTokenEnd) break;
    }
    std::string again;
    std::string expected;
    for (const auto& [token, length] : early) again.append(token, length);
    // Offsets are taken from the first token, which starts at offset 0 of the text. The early
    // tokens must therefore still read as the same contiguous bytes of the source.
    for (size_t i = 0; i < early.size(); i++)
        expected.append(text, early[i].first - early[0].first, early[i].second);
    EXPECT_EQ(again, expected);
}

}  // namespace
