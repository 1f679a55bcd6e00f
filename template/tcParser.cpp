/*
 * Keeps a private copy of the template text, cuts it into tokens for the GLR engine, and holds the
 * tree the grammar's actions pass to SetTree along with the last error text. Parse resets the
 * scanner and the tree, then runs the engine. The engine pulls tokens through Lex, each wrapped in
 * a literal that points into the copy, and may hand one back through Rewind. Advance tracks lines
 * and columns, and previous_line_/previous_column_ mark the last byte consumed, so a token's
 * location ends on its own last byte. Compile and Dump walk the finished tree, and SetSource drops
 * that tree because its literals point into the replaced buffer.
 */
#include "template/tcParser.h"

#include <cstdio>
#include <cstring>

#include "template/tcParseTree.h"
#include "template/tcTemplateGrammar.h"
#include "template/tcToken.h"

namespace {

// Character classes of the scanner, ASCII only: bytes from 0x80 up belong to none.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The bytes that are tokens of their own.
bool IsPunctuation(char c) {
    // Each of these bytes is returned as its own byte value for a token code.
    return c == '"' || c == '&' || c == '\'' || c == ':' || c == ';' || c == '=' || c == '>';
}

// The bytes a run of other text stops before.
bool EndsText(char c) {
    // A text run stops before any byte that can begin another token, so text never swallows a
    // word, number, tag opener, slash, escape or punctuation.
    return IsSpace(c) || IsLetter(c) || IsDigit(c) || c == '_' || c == '\\' || c == '\0' ||
           c == '/' || c == '<' || IsPunctuation(c);
}

}  // namespace

tcParser::~tcParser() {
    delete[] source_;
    delete tree_;
}

int tcParser::SetSource(const char* text, int32_t length) {
    // The tree's literals point into the old text.
    delete tree_;
    tree_ = nullptr;
    delete[] source_;
    // One extra byte holds a trailing '\0', so length 0 gives a one-byte buffer holding only that
    // terminator. The scanner stops at source_length_, so '\0' bytes inside the text are still
    // scanned.
    source_ = new char[static_cast<size_t>(length) + 1];
    if (length > 0) std::memcpy(source_, text, static_cast<size_t>(length));
    source_[length] = '\0';
    source_length_ = length;
    return 1;
}

void tcParser::StartScan() {
    token_line_ = previous_line_ = line_ = 1;
    token_column_ = previous_column_ = column_ = 1;
    position_ = token_start_ = 0;
}

int tcParser::Parse() {
    StartScan();
    delete tree_;
    tree_ = nullptr;
    // With no text ever set, an empty one is installed so the scanner has a buffer to read.
    if (source_ == nullptr) SetSource("", 0);
    tcGlrEngine engine(kTemplateGrammar, this);
    // Any engine outcome other than kAccepted yields 0, and the message is whatever ReportError
    // stored last.
    return engine.Run() == tcGlrEngine::kAccepted ? 1 : 0;
}

int tcParser::Compile(tcCompileContext* context) {
    // Without a tree nothing is compiled and the call still succeeds.
    if (tree_ == nullptr) return 1;
    const char* error = tree_->Compile(context);
    if (error == nullptr) return 1;
    error_.Assign(error, -1);
    return 0;
}

void tcParser::Dump(Output* output) {
    if (tree_ != nullptr) tree_->Dump(output);
}

int tcParser::Lex(tcParseTree** value, tcLocation* location) {
    // Every token becomes a new literal, whitespace and the end included, spanning token_start_ to
    // the position on lines token_line_ to previous_line_. When the text ends between tokens, that
    // literal is zero bytes long.
    int code = NextToken();
    *location = GetLocation();
    *value = new tcParseTree_Literal(static_cast<uint32_t>(token_line_), previous_line_,
                                     source_ + token_start_, position_ - token_start_);
    return code;
}

void tcParser::ReportError(const tcLocation& location, const char* message) {
    // Messages that would overflow the 512-byte buffer are cut short by snprintf.
    char text[512];
    std::snprintf(text, sizeof text, "At %d:%d-%d:%d - %s", location.first_line,
                  location.first_column, location.last_line, location.last_column, message);
    error_.Assign(text, -1);
}

namespace {

// The tags with a body: the symbol of their opening tag in the grammar and their name.
struct BodyTag {
    const char* opening;
    const char* name;
};
// The opening symbols are compared with strcmp against the grammar's symbol names, so they must
// match them exactly.
constexpr BodyTag kBodyTags[] = {
    {"zkt_item_head", "ITEM"},   {"zkt_if_head", "IF"},     {"zkt_foreach_start", "FOREACH"},
    {"zkt_while_head", "WHILE"}, {"zkt_call_head", "CALL"}, {"zkt_capture_head", "CAPTURE"},
};

const char* TagOfValue(tcParseTree* value) {
    switch (value->Kind()) {
        case tcParseTree::kItem:
            return "ITEM";
        case tcParseTree::kIf:
            return "IF";
        case tcParseTree::kForeach:
            return "FOREACH";
        case tcParseTree::kWhile:
            return "WHILE";
        case tcParseTree::kCall:
            return "CALL";
        case tcParseTree::kCapture:
            return "CAPTURE";
        default:
            return "TEMPLATE";
    }
}

}  // namespace

// A nesting of exactly kMaxNesting is still accepted, and 201 is refused.
bool tcParser::AcceptsValue(tcParseTree* value) { return value->Nesting() <= kMaxNesting; }

bool tcParser::OpensBody(const char* symbol) {
    for (const BodyTag& tag : kBodyTags) {
        if (std::strcmp(symbol, tag.opening) == 0) return true;
    }
    return false;
}

void tcParser::ReportRefusal(tcParseTree* value, const char* opening, const tcLocation& location) {
    // The value's own kind names the tag unless the opening symbol matches a body tag. Opening
    // "zkt_if_head" gives "ZKT:IF with too many nested levels", whatever the value is.
    const char* name = TagOfValue(value);
    for (const BodyTag& tag : kBodyTags) {
        if (opening != nullptr && std::strcmp(opening, tag.opening) == 0) name = tag.name;
    }
    ReportError(location, (String("ZKT:") + name + " with too many nested levels").Text());
}

void tcParser::SetTree(tcParseTree* node) {
    // Only the first call keeps its node, and later calls change nothing.
    if (tree_ == nullptr) tree_ = node;
}

void tcParser::Rewind(tcParseTree_Literal* literal) {
    position_ = token_start_;
    line_ = token_line_;
    column_ = token_column_;
    delete literal;
}

void tcParser::Advance() {
    if (position_ >= source_length_) return;
    previous_line_ = line_;
    previous_column_ = column_;
    if (source_[position_++] == '\n') {
        column_ = 1;
        line_++;
    } else {
        column_++;
    }
}

int tcParser::KeywordOrIdentifier() {
    // Words may contain '-', so "content-type" is looked up as one word, and an unknown word is an
    // identifier.
    const tcKeywordLookup::KeywordRow* row =
        keywords_.Lookup(source_ + token_start_, position_ - token_start_);
    return row != nullptr ? row->token : tcToken::kIdentifier;
}

int tcParser::NextToken() {
    // Each state ends its token by returning before the shared Advance, so the byte that ends a
    // token is left for the next call.
    enum class State { kStart, kSpace, kWord, kNumber, kFraction, kLess, kSlash, kText };
    State state = State::kStart;
    while (position_ < source_length_) {
        char c = source_[position_];
        switch (state) {
            case State::kStart:
                token_start_ = position_;
                token_line_ = line_;
                token_column_ = column_;
                if (IsSpace(c)) {
                    state = State::kSpace;
                } else if (IsLetter(c) || c == '_') {
                    state = State::kWord;
                } else if (IsDigit(c)) {
                    state = State::kNumber;
                } else if (c == '<') {
                    state = State::kLess;
                } else if (c == '/') {
                    state = State::kSlash;
                } else if (c == '\\') {
                    // The byte after a backslash belongs to the word, whatever it is.
                    Advance();
                    // The backslash is consumed here and the escaped byte by the Advance after the
                    // switch.
                    state = State::kWord;
                } else if (IsPunctuation(c) || c == '\0') {
                    Advance();
                    return static_cast<unsigned char>(c);
                } else {
                    state = State::kText;
                }
                break;
            case State::kSpace:
                if (!IsSpace(c)) return tcToken::kWhitespace;
                break;
            case State::kWord:
                if (!IsLetter(c) && !IsDigit(c) && c != '_' && c != '-')
                    return KeywordOrIdentifier();
                break;
            case State::kNumber:
                // "12.5x" scans as kNumber "12.5", and "12." keeps the dot in the number.
                if (c == '.') {
                    state = State::kFraction;
                } else if (!IsDigit(c)) {
                    return tcToken::kNumber;
                }
                break;
            case State::kFraction:
                if (!IsDigit(c)) return tcToken::kNumber;
                break;
            case State::kLess:
                // "</" is a closing-tag start, while a lone '<' is kLess and the byte after it is
                // left unscanned.
                if (c != '/') return tcToken::kLess;
                Advance();
                return tcToken::kClosingTagStart;
            case State::kSlash:
                // "/>" ends an empty tag, and any other '/' is a one-byte TEXT token.
                if (c != '>') return tcToken::kText;
                Advance();
                return tcToken::kEmptyTagEnd;
            case State::kText:
                if (EndsText(c)) return tcToken::kText;
                break;
        }
        Advance();
    }
    switch (state) {
        case State::kStart:
            // At the end with no token begun, the end token starts and stops at the end of the
            // text.
            token_start_ = position_;
            token_line_ = line_;
            token_column_ = column_;
            return tcToken::kEnd;
        case State::kSpace:
            // Whitespace at the very end belongs to the end token.
            return tcToken::kEnd;
        case State::kWord:
            return KeywordOrIdentifier();
        case State::kNumber:
        case State::kFraction:
            return tcToken::kNumber;
        default:
            return tcToken::kText;
    }
}
