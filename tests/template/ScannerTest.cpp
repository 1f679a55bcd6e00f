// The template scanner: token codes, texts and locations, and the keyword table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "template/tcKeywordLookup.h"
#include "template/tcParseTree.h"
#include "template/tcParser.h"
#include "template/tcToken.h"

namespace {

struct Token {
    int code;
    std::string text;
    // Equality lets EXPECT_EQ compare whole token vectors.
    bool operator==(const Token& other) const { return code == other.code && text == other.text; }
};

// Lets gtest print a token as its code and quoted text in failure messages.
void PrintTo(const Token& token, std::ostream* out) {
    *out << token.code << " '" << token.text << "'";
}

// Every token up to and including the end, with its location when asked.
std::vector<Token> Scan(const std::string& text, std::vector<tcLocation>* locations = nullptr) {
    tcParser parser;
    parser.SetSource(text.data(), static_cast<int32_t>(text.size()));
    // Lex needs StartScan to have run first.
    parser.StartScan();
    std::vector<Token> tokens;
    // The cap ends the loop even if no end token ever comes.
    for (int guard = 0; guard < 100; guard++) {
        tcParseTree* value = nullptr;
        tcLocation location;
        int code = parser.Lex(&value, &location);
        // Each token's value is treated as a literal, and the end token's literal carries text
        // too.
        auto* literal = static_cast<tcParseTree_Literal*>(value);
        tokens.push_back(
            {code, std::string(literal->Text(), static_cast<size_t>(literal->Length()))});
        if (locations != nullptr) locations->push_back(location);
        // The caller owns each token value and deletes it once its text is copied.
        delete value;
        if (code == tcToken::kEnd) break;
    }
    return tokens;
}

constexpr int kId = tcToken::kIdentifier;
constexpr int kWs = tcToken::kWhitespace;
constexpr int kText = tcToken::kText;
constexpr int kNum = tcToken::kNumber;

// Cases to note: trailing whitespace becomes the end token's text; the keyword zkt matches in any
// case; identifiers include underscores, hyphens and backslash escapes; "<" before a name is its
// own token but text at the end; "12." keeps its dot, while ".5" does not start a number; and
// bytes beyond ASCII are text.
TEST(TemplateScanner, Tokens) {
    const struct {
        std::string text;
        std::vector<Token> tokens;
    } cases[] = {
        {"", {{0, ""}}},
        {"a b", {{kId, "a"}, {kWs, " "}, {kId, "b"}, {0, ""}}},
        {"a b ", {{kId, "a"}, {kWs, " "}, {kId, "b"}, {0, " "}}},
        {"ZKT Zkt zkt",
         {{273, "ZKT"}, {kWs, " "}, {273, "Zkt"}, {kWs, " "}, {273, "zkt"}, {0, ""}}},
        {"zkt_x zkt-if", {{kId, "zkt_x"}, {kWs, " "}, {kId, "zkt-if"}, {0, ""}}},
        {"\\zkt", {{kId, "\\zkt"}, {0, ""}}},
        {"\\<a", {{kId, "\\<a"}, {0, ""}}},
        {"</", {{318, "</"}, {0, ""}}},
        {"<a", {{'<', "<"}, {kId, "a"}, {0, ""}}},
        {"x<", {{kId, "x"}, {kText, "<"}, {0, ""}}},
        {"/>", {{317, "/>"}, {0, ""}}},
        {"/a", {{kText, "/"}, {kId, "a"}, {0, ""}}},
        {"3.14", {{kNum, "3.14"}, {0, ""}}},
        {"12.", {{kNum, "12."}, {0, ""}}},
        {".5", {{kText, "."}, {kNum, "5"}, {0, ""}}},
        {"1.5.2", {{kNum, "1.5"}, {kText, "."}, {kNum, "2"}, {0, ""}}},
        {"&amp;", {{'&', "&"}, {kId, "amp"}, {';', ";"}, {0, ""}}},
        {"a!-b", {{kId, "a"}, {kText, "!-"}, {kId, "b"}, {0, ""}}},
        {"\"':=>", {{'"', "\""}, {'\'', "'"}, {':', ":"}, {'=', "="}, {'>', ">"}, {0, ""}}},
        {"caf\xc3\xa9!", {{kId, "caf"}, {kText, "\xc3\xa9!"}, {0, ""}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Scan(c.text), c.tokens) << "text: " << c.text;
    }
    // A NUL byte is the end of the input, with the NUL as its text.
    std::vector<Token> tokens = Scan(std::string("a\0<zkt:x", 8));
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[1].code, 0);
    EXPECT_EQ(tokens[1].text, std::string(1, '\0'));
}

TEST(TemplateScanner, Locations) {
    std::vector<tcLocation> at;
    Scan("ab \n  \r\nx", &at);
    ASSERT_EQ(at.size(), 4u);
    auto same = [](const tcLocation& l, int a, int b, int c, int d) {
        return l.first_line == a && l.first_column == b && l.last_line == c && l.last_column == d;
    };
    EXPECT_TRUE(same(at[0], 1, 1, 1, 2));  // ab
    // The whitespace run ends on the line after its first newline; a carriage return is one
    // column.
    EXPECT_TRUE(same(at[1], 1, 3, 2, 4));
    EXPECT_TRUE(same(at[2], 3, 1, 3, 1));  // x
    EXPECT_TRUE(same(at[3], 3, 2, 3, 1));  // the end: after the last byte

    at.clear();
    Scan("", &at);
    // Empty input still yields an end token, placed at 1:1 to 1:1.
    EXPECT_TRUE(same(at[0], 1, 1, 1, 1));
}

TEST(TemplateScanner, KeywordTable) {
    tcKeywordLookup keywords;
    const char* words[] = {"array",
                           "comment",
                           "else",
                           "elseif",
                           "exit",
                           "expr",
                           "foreach",
                           "foreachcontinue",
                           "foreachstop",
                           "global",
                           "if",
                           "item",
                           "fragment",
                           "iterator",
                           "share",
                           "zkt",
                           "zkta",
                           "zkte",
                           "zktj",
                           "zkts",
                           "name",
                           "code",
                           "param",
                           "assign",
                           "value",
                           "while",
                           "whilecontinue",
                           "whilestop",
                           "zirk",
                           "compresswhitespace",
                           "output",
                           "on",
                           "off",
                           "eval",
                           "do",
                           "file",
                           "call",
                           "callcontinue",
                           "callstop",
                           "action",
                           "method",
                           "content-type",
                           "fields",
                           "files",
                           "timeout",
                           "headers",
                           "certfile",
                           "certvalue",
                           "certtype",
                           "certpass",
                           "flags",
                           "pin-algorithm",
                           "pin-digest",
                           "capture",
                           "variable"};
    // The words are listed in token code order from the first keyword, and the final count must
    // land exactly on kLastKeyword. Adding or reordering keywords therefore needs this list to
    // change too.
    int code = tcToken::kFirstKeyword;
    for (const char* word : words) {
        const tcKeywordLookup::KeywordRow* row = keywords.Lookup(word, -1);
        ASSERT_NE(row, nullptr) << word;
        EXPECT_EQ(row->token, code++) << word;
    }
    EXPECT_EQ(code, tcToken::kLastKeyword + 1);
    const tcKeywordLookup::KeywordRow* elseif = keywords.Lookup("ELSEIF", -1);
    ASSERT_NE(elseif, nullptr);
    // Lookup ignores case, so upper-case ELSEIF gives the same code.
    EXPECT_EQ(elseif->token, 261);
    // The explicit length counts the trailing space, so nothing matches.
    EXPECT_EQ(keywords.Lookup("ELSEIF ", 7), nullptr);
    // A keyword's prefix, and a word that extends a keyword, are not found.
    EXPECT_EQ(keywords.Lookup("zk", -1), nullptr);
    EXPECT_EQ(keywords.Lookup("items", -1), nullptr);
}

}  // namespace
