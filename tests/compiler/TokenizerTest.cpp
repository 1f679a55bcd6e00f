// Token classes of the source tokenizer, over memory texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/Tokenizer.h"

namespace {

// "class:text" for every token up to the end of input.
std::string Tokens(const std::string& text, int expression, int words = 0) {
  Tokenizer tokenizer(text.data(), static_cast<int>(text.size()), expression);
  tokenizer.ExpressionWords() = words;
  std::string result;
  for (int i = 0; i < 100; i++) {
    const char* token;
    int length;
    int token_class = tokenizer.NextToken(&token, &length);
    if (!result.empty()) result += " ";
    result += std::to_string(token_class) + ":" + std::string(token, length);
    if (token_class == kTokenEnd) break;
  }
  return result;
}

struct TokenCase {
  const char* text;
  int expression;
  int words;
  const char* tokens;
};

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

TEST(Tokenizer, NulEndsTheInput) {
  std::string text("ab\0cd", 5);
  EXPECT_EQ(Tokens(text, 0), "3:ab 17:");
}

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
  EXPECT_EQ(tokenizer.ScanQuoted(&token, &length, '\'', '\\'), kTokenOther);
  EXPECT_EQ(std::string(token, length), "x\ny'");
  EXPECT_EQ(tokenizer.Line(), 3);
}

TEST(Tokenizer, QuotedScanHonoursEscapesAndReportsTheEnd) {
  std::string text = "a\\\"b\" rest";
  Tokenizer tokenizer(text.data(), static_cast<int>(text.size()), 0);
  const char* token;
  int length;
  EXPECT_EQ(tokenizer.ScanQuoted(&token, &length, '"', '\\'), kTokenOther);
  EXPECT_EQ(std::string(token, length), "a\\\"b\"");
  std::string open = "abc\\";
  Tokenizer unterminated(open.data(), static_cast<int>(open.size()), 0);
  EXPECT_EQ(unterminated.ScanQuoted(&token, &length, '"', '\\'), kTokenUnterminated);
  EXPECT_EQ(length, 4);
  EXPECT_EQ(unterminated.ScanQuoted(&token, &length, '"', '\\'), kTokenEnd);
}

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
  EXPECT_EQ(tokenizer.ScanTo(&token, &length, "-->", 3), kTokenUnterminated);
  EXPECT_EQ(length, 6);
}

}  // namespace
