// The token codes of the zkt: template scanner. Punctuation tokens are their byte's value, the
// keywords (ARRAY .. VARIABLE) the codes 258 to 312 of the keyword table, and the end of the
// text is 0.
#pragma once

namespace tcToken {

constexpr int kEnd = 0;
constexpr int kDoubleQuote = '"';
constexpr int kAmpersand = '&';
constexpr int kSingleQuote = '\'';
constexpr int kColon = ':';
constexpr int kSemicolon = ';';
constexpr int kLess = '<';
constexpr int kEquals = '=';
constexpr int kGreater = '>';
constexpr int kFirstKeyword = 258;
constexpr int kZkt = 273;
constexpr int kLastKeyword = 312;
constexpr int kIdentifier = 313;
constexpr int kNumber = 314;
constexpr int kWhitespace = 315;
constexpr int kText = 316;
constexpr int kEmptyTagEnd = 317;      // "/>"
constexpr int kClosingTagStart = 318;  // "</"

}  // namespace tcToken
