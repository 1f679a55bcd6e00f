/*
 * Scans a mapped file, a stream read into memory, or a caller's text, one token per call, using a
 * compile-time table that gives each byte its classes and the kind of token it starts. Every scan
 * reads text_ at position_, advances position_ and adds the line feeds it passes to line_.
 * NextToken, PeekToken, NextTextRun and the raw scans ScanQuoted and ScanTo all share that state,
 * and a peeked token waits in peek_text_ until NextToken hands it out. In expression mode the
 * stream opens and closes with a synthetic brace. ReleaseBehind hands back mapped pages far behind
 * the position, and Park and Reopen drop and restore the view, keeping a peeked token as an
 * offset.
 */
#include "compiler/Tokenizer.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <new>

#include "core/File.h"
#include "core/FileManager.h"
#include "core/TextSearch.h"

namespace {

constexpr int kReadMode = 1;
// Delimiter searches switch from the naive scan to Boyer-Moore above this.
constexpr int kNaiveSearchLimit = 300;

// What each byte is to the scan: bits of the classes it belongs to, and the
// kind of token it starts.
constexpr unsigned char kSpaceBit = 1;
constexpr unsigned char kDigitBit = 2;
constexpr unsigned char kHexDigitBit = 4;
constexpr unsigned char kExpressionWordBit = 8;  // letters, digits and '_'
constexpr unsigned char kTagWordBit = 16;        // those and '-', ':', '\\'

// Starts of tokens longer than a byte; other bytes start their token class.
constexpr unsigned char kStartSpace = 100;
constexpr unsigned char kStartSign = 101;  // '+' or '-', perhaps doubled
constexpr unsigned char kStartNumber = 102;
constexpr unsigned char kStartWord = 103;
constexpr unsigned char kStartEnd = 104;

// Both arrays cover all 256 byte values and are filled when kBytes is built at compile time, so a
// lookup by an unsigned char always stays in range.
struct ByteTable {
    unsigned char bits[256] = {};
    unsigned char start[256] = {};

    constexpr ByteTable() {
        for (int c = 0; c < 256; c++) {
            // Letters are ASCII only; bytes of 128 and above get no class bits and start
            // kTokenOther.
            bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            bool digit = c >= '0' && c <= '9';
            unsigned char b = 0;
            if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r')
                b |= kSpaceBit;
            if (digit) b |= kDigitBit;
            if (digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) b |= kHexDigitBit;
            if (letter || digit || c == '_') b |= kExpressionWordBit | kTagWordBit;
            // '-', ':' and '\\' continue a tag word but not an expression word. With expression
            // words off, xsl:value-of is one word; with them on, a-b scans as the word a, the
            // operator -, then the word b.
            if (c == '-' || c == ':' || c == '\\') b |= kTagWordBit;
            bits[c] = b;
            start[c] = StartOf(c, letter, digit, (b & kSpaceBit) != 0);
        }
    }

    // NUL is tested first, then space, digit and word. The switch returns TokenClass values that
    // Scan passes on as they stand, and the kStart values begin at 100 so they never collide with
    // those.
    static constexpr unsigned char StartOf(int c, bool letter, bool digit, bool space) {
        if (c == 0) return kStartEnd;
        if (space) return kStartSpace;
        if (digit) return kStartNumber;
        if (letter || c == '_') return kStartWord;
        switch (c) {
            case '+':
            case '-':
                return kStartSign;
            case '$':
            case '*':
            case ',':
            case '/':
            case ':':
            case '[':
            case ']':
                return kTokenOperator;
            case '>':
                return kTokenGreater;
            case '<':
                return kTokenLess;
            case '!':
                return kTokenBang;
            case '=':
                return kTokenEquals;
            case '"':
                return kTokenDoubleQuote;
            case '\'':
                return kTokenSingleQuote;
            case '{':
                return kTokenOpenBrace;
            case '}':
                return kTokenCloseBrace;
            case '(':
                return kTokenOpenParen;
            case ')':
                return kTokenCloseParen;
            case '.':
                return kTokenDot;
            case '\\':
                return kTokenBackslash;
            default:
                return kTokenOther;
        }
    }
};

constexpr ByteTable kBytes;

bool Has(unsigned char c, unsigned char bit) { return (kBytes.bits[c] & bit) != 0; }

constexpr uint64_t kEveryByte = 0x0101010101010101ull;
constexpr uint64_t kLowSevenBits = kEveryByte * 0x7F;

// The top bit of each byte of the word that is zero, and no other bit.
uint64_t ZeroBytes(uint64_t word) {
    // Adding 0x7F to a byte's low seven bits carries into its top bit unless they are all zero,
    // and that sum never exceeds 0xFE, so nothing carries into the next byte. OR-ing the word sets
    // the top bit of any byte whose own top bit is set, and OR-ing kLowSevenBits fills the lower
    // bits. After the inversion, only the top bit of each zero byte is left. Example: byte 0x00
    // gives 0x7F, inverted 0x80; byte 0x01 gives 0xFF, inverted 0x00.
    return ~(((word & kLowSevenBits) + kLowSevenBits) | word | kLowSevenBits);
}

// The first '<' or NUL from `from` on, or `end`; adds the line feeds before
// it to `lines`. Text between tags is long and plain: it is read a word at a
// time until a word holds the end.
const char* RunEnd(const char* from, const char* end, int* lines) {
    // Only whole 8-byte words are loaded, so no read passes end; memcpy avoids an unaligned load.
    while (end - from >= 8) {
        uint64_t word;
        std::memcpy(&word, from, sizeof word);
        // XOR with '<' in every byte turns each '<' into a zero byte. A word holding a NUL or '<'
        // is left to the byte loop, so line feeds are counted only up to the stop.
        if ((ZeroBytes(word) | ZeroBytes(word ^ (kEveryByte * '<'))) != 0) break;
        *lines += std::popcount(ZeroBytes(word ^ (kEveryByte * '\n')));
        from += 8;
    }
    // The byte loop finishes the word that stopped the fast loop and any tail shorter than 8
    // bytes.
    for (; from < end && *from != '<' && *from != '\0'; from++) *lines += *from == '\n';
    return from;
}

// A non-null empty text: text_ and peek_text_ use null to mean no text or no kept token, so empty
// results point here.
const char kEmptyText[] = "";

}  // namespace

Tokenizer::Tokenizer(FileManager* file_manager) : file_manager_(file_manager) {}

Tokenizer::Tokenizer(const char* text, int length, int expression)
    : text_(text), length_(length), expression_mode_(expression ? 1 : 0) {}

Tokenizer::~Tokenizer() { delete file_; }

long long Tokenizer::stream_limit_ = 0x7FFFFFFF;

// The directory test comes before opening, so the error text comes from the file manager; all
// setup after opening is Adopt's.
bool Tokenizer::Load(const char* path) {
    bool is_directory = false;
    if (!file_manager_->IsDirectory(path, is_directory)) {
        error_ = file_manager_->Error().Text();
        return false;
    }
    if (is_directory) {
        error_ = "Is a directory";
        return false;
    }
    File* file = file_manager_->Open(path, kReadMode);
    if (file == nullptr) {
        error_ = file_manager_->Error().Text();
        return false;
    }
    return Adopt(file, path);
}

bool Tokenizer::Adopt(File* file, const char* path) {
    // The old file is dropped and the view and position are reset first, so any failure below
    // leaves the tokenizer with no text rather than the old one.
    delete file_;
    file_ = file;
    file_name_ = path;
    streamed_.clear();
    position_ = 0;
    released_ = 0;
    text_ = nullptr;
    length_ = 0;
    bool is_directory = false;
    if (!file->IsDirectory(is_directory)) {
        error_ = file->Error().Text();
        return false;
    }
    if (is_directory) {
        error_ = "Is a directory";
        return false;
    }
    long long length = file->Length();
    if (length < 0) {
        error_ = file->Error().Text();
        return false;
    }
    // A size of 0 is also what a pipe, a FIFO or a file of /proc shows: such a text is read to
    // its end into memory, and the file, which could not be read again, is closed.
    if (length == 0) return ReadStream();
    // Positions are 32-bit: a larger source cannot be scanned.
    if (length > 0x7FFFFFFF) {
        error_ = "File too large";
        return false;
    }
    length_ = static_cast<int>(length);
    text_ = static_cast<const char*>(file->Map(0, length_));
    // FailToMap either throws or records the file's error, and the null text_ then makes Adopt
    // fail.
    if (text_ == nullptr) FailToMap();
    return text_ != nullptr;
}

bool Tokenizer::ReadStream() {
    // The buffer starts at 64 KiB and doubles whenever less than a chunk is free; every size is
    // capped at the limit plus one.
    constexpr size_t kChunk = 1 << 16;
    const size_t limit = static_cast<size_t>(stream_limit_);
    size_t used = 0;
    while (true) {
        if (streamed_.size() - used < kChunk) {
            size_t size = streamed_.size() < kChunk ? kChunk : streamed_.size() * 2;
            // One byte past the limit shows that the text goes beyond it.
            if (size > limit + 1) size = limit + 1;
            streamed_.resize(size);
        }
        long long got =
            file_->Read(&streamed_[used], static_cast<long long>(streamed_.size() - used));
        if (got < 0) {
            error_ = file_->Error().Text();
            streamed_.clear();
            return false;
        }
        // A read of 0 bytes is the end of the stream.
        if (got == 0) break;
        used += static_cast<size_t>(got);
        // With a limit of 100 the buffer never exceeds 101 bytes. A longer stream fills it to 101,
        // past the limit, and fails; a stream of exactly 100 stops on the next read of 0.
        if (used > limit) {
            error_ = "File too large";
            streamed_.clear();
            return false;
        }
    }
    streamed_.resize(used);
    // The buffer is trimmed to the text read, since it is kept for the whole scan.
    streamed_.shrink_to_fit();
    // With file_ null, Park, Reopen and ReleaseText leave this in-memory text alone.
    delete file_;
    file_ = nullptr;
    length_ = static_cast<int>(used);
    // An empty stream still gets a non-null text, since a null text_ reads as a failure.
    text_ = used == 0 ? kEmptyText : streamed_.data();
    return true;
}

bool Tokenizer::Park() {
    // A token read ahead keeps its place as an offset: the view is gone until Reopen.
    if (peek_text_ != nullptr && peek_text_ >= text_ && peek_text_ <= text_ + length_) {
        peek_offset_ = static_cast<int>(peek_text_ - text_);
        peek_text_ = kEmptyText;
    }
    // A text held in memory stays valid while parked; only a mapped view is dropped.
    if (file_ == nullptr) return true;
    // The view is unmapped before the file is parked. text_ becomes null, so any scan before
    // Reopen sees no text and returns the end.
    file_->Unmap();
    text_ = nullptr;
    file_->Park();
    return true;
}

bool Tokenizer::Reopen() {
    // A mapped file is mapped anew and may have changed length. With no file, a null text_ means
    // there never was a text, and Reopen fails.
    if (file_ != nullptr && !MapAgain()) return false;
    if (text_ == nullptr) return false;
    if (peek_offset_ >= 0) {
        // The token read ahead, in the new view; a file cut short meanwhile has lost it.
        peek_text_ = peek_offset_ + peek_length_ <= length_ ? text_ + peek_offset_ : nullptr;
        // -1 marks that no token is parked, so a second Reopen leaves peek_text_ alone.
        peek_offset_ = -1;
    }
    return true;
}

bool Tokenizer::MapAgain() {
    String error;
    if (!file_->Reopen(error)) {
        error_ = error.Text();
        return false;
    }
    long long length = file_->Length();
    if (length < 0 || length > 0x7FFFFFFF) {
        error_ = length < 0 ? file_->Error().Text() : "File too large";
        return false;
    }
    length_ = static_cast<int>(length);
    // The position is clamped to the new length, so a file cut short ends the scan instead of
    // reading past the view.
    if (position_ > length_) position_ = length_;
    released_ = 0;  // a new view: none of it is in memory yet
    // An empty file gets kEmptyText rather than a mapping of zero bytes.
    if (length_ == 0) {
        text_ = kEmptyText;
    } else {
        text_ = static_cast<const char*>(file_->Map(0, length_));
        if (text_ == nullptr) FailToMap();
    }
    return text_ != nullptr;
}

void Tokenizer::FailToMap() {
    // A view the address space has no room for is memory the compile cannot have.
    if (file_->LackedMemory()) throw std::bad_alloc();
    error_ = file_->Error().Text();
}

void Tokenizer::ReleaseText() {
    // Releases from released_ up to 1 MiB behind the position. ReleaseBehind calls this once the
    // position is 4 MiB past released_. At position 4 MiB it releases 3 MiB and leaves released_
    // at 3 MiB; the next release comes at 7 MiB, again 3 MiB.
    const int end = position_ - kKeptBehind;
    // Nothing is released for an in-memory text, while parked, or when the kept window has not
    // moved past what was already released.
    if (file_ == nullptr || text_ == nullptr || end <= released_) return;
    file_->ReleaseMapped(released_, end - released_);
    released_ = end;
}

// An empty expression text has no closing brace: its opening brace is
// followed by the end of input at once.
int Tokenizer::EndOfText() {
    // Only the first end sends the brace; every later call returns kTokenEnd.
    if (expression_mode_ && !closing_brace_sent_ && length_ > 0) {
        closing_brace_sent_ = 1;
        return kTokenCloseBrace;
    }
    return kTokenEnd;
}

void Tokenizer::CountLines(const char* from, int count) {
    const char* end = from + count;
    while (from < end) {
        // memchr jumps from one line feed to the next within the counted bytes.
        from = static_cast<const char*>(std::memchr(from, '\n', static_cast<size_t>(end - from)));
        if (from == nullptr) break;
        line_++;
        from++;
    }
}

int Tokenizer::NextToken(const char** text, int* length) {
    // A token kept by PeekToken was already scanned, with the position and line count moved past
    // it, so it is returned without a second scan.
    if (peek_text_ != nullptr) {
        *text = peek_text_;
        *length = peek_length_;
        peek_text_ = nullptr;
        return peek_class_;
    }
    return Scan(text, length);
}

int Tokenizer::NextTextRun(const char** text, int* length) {
    // A kept token, an expression text or the end goes the ordinary way, so a run never swallows a
    // peeked token or a synthetic brace.
    if (peek_text_ != nullptr || expression_mode_ || text_ == nullptr || position_ >= length_) {
        return NextToken(text, length);
    }
    const int start = position_;
    const char c = text_[start];
    // '<' and NUL are scanned as their own tokens, so a run always holds at least one other byte.
    if (c == '<' || c == '\0') return Scan(text, length);
    ReleaseBehind();
    // The run ends at the first '<' or NUL after its first byte.
    int lines = c == '\n';
    // The first byte is known not to end the run, and its line feed was counted just above.
    // Example: for "ab\n<x" the run is "ab\n", length 3, and line_ grows by 1.
    const char* end = RunEnd(text_ + start + 1, text_ + length_, &lines);
    *text = text_ + start;
    *length = static_cast<int>(end - *text);
    position_ = static_cast<int>(end - text_);
    line_ += lines;
    return kTokenOther;
}

int Tokenizer::PeekToken(const char** text, int* length) {
    if (peek_text_ == nullptr) {
        peek_class_ = Scan(&peek_text_, &peek_length_);
        // A non-null peek_text_ is what marks a kept token, so it is never left null after a peek.
        if (peek_text_ == nullptr) peek_text_ = kEmptyText;
    }
    *text = peek_text_;
    *length = peek_length_;
    return peek_class_;
}

int Tokenizer::Scan(const char** text, int* length) {
    *length = 0;
    *text = kEmptyText;
    // The synthetic opening brace comes once, before any text, even an empty one.
    if (expression_mode_ && opening_brace_pending_) {
        opening_brace_pending_ = 0;
        return kTokenOpenBrace;
    }
    if (text_ == nullptr || position_ >= length_) return EndOfText();
    ReleaseBehind();

    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text_);
    const int start = position_;
    const int end = length_;
    int at = start + 1;
    const unsigned char c = bytes[start];
    *text = text_ + start;
    // For single-byte tokens the table value is the token class itself, so the default case only
    // moves one byte on.
    int token_class = kBytes.start[c];
    switch (token_class) {
        // position_ is not moved here, so every later scan returns the end again.
        case kStartEnd:
            return kTokenEnd;  // a NUL ends the input where it stands
        case kStartSpace: {
            // The first byte's line feed is counted along with those in the rest of the space run.
            int lines = c == '\n';
            while (at < end && Has(bytes[at], kSpaceBit)) lines += bytes[at++] == '\n';
            line_ += lines;
            token_class = kTokenSpace;
            break;
        }
        case kStartSign:
            // A doubled sign is one operator: "++" and "--" take two bytes, while "+-" gives only
            // "+".
            if (at < end && bytes[at] == c) at++;
            token_class = kTokenOperator;
            break;
        case kStartNumber: {
            // "0x" starts a hex number only when a hex digit follows it, and end - start >= 3
            // keeps both bytes in range. "0x1F" is one number; "0xg" is the number "0" followed by
            // the word "xg".
            const bool hex = c == '0' && end - start >= 3 &&
                             (bytes[at] == 'x' || bytes[at] == 'X') &&
                             Has(bytes[at + 1], kHexDigitBit);
            if (hex) at++;
            const unsigned char digit_bit = hex ? kHexDigitBit : kDigitBit;
            // Only one dot is taken into a number: "1.2.3" scans as "1.2", then a dot, then "3".
            bool dot = false;
            while (at < end) {
                const unsigned char d = bytes[at];
                if (Has(d, digit_bit)) {
                    at++;
                } else if (d == '.' && !dot) {
                    dot = true;
                    at++;
                } else {
                    break;
                }
            }
            token_class = kTokenNumber;
            break;
        }
        case kStartWord:
            // Expression words stop at '-' and ':'. A backslash takes the next byte into the word,
            // or only itself at the end of the text.
            if (expression_words_) {
                while (at < end) {
                    const unsigned char d = bytes[at];
                    if (Has(d, kExpressionWordBit)) {
                        at++;
                    } else if (d == '\\') {
                        at += at + 1 < end ? 2 : 1;
                    } else {
                        break;
                    }
                }
            } else {
                while (at < end && Has(bytes[at], kTagWordBit)) at++;
            }
            token_class = kTokenWord;
            break;
        default:
            break;
    }
    position_ = at;
    *length = at - start;
    return token_class;
}

// The byte at the position is examined first, so the opening quote must already have been read or
// it ends the scan at once. The token runs through the closing quote: with quote '"' and escape
// '\\', the text a\"b"c gives a\"b", length 5.
int Tokenizer::ScanQuoted(const char** text, int* length, char quote, char escape) {
    *length = 0;
    *text = kEmptyText;
    if (text_ == nullptr || position_ >= length_) return EndOfText();
    int start = position_;
    *text = text_ + start;
    bool found = false;
    while (position_ < length_) {
        char c = text_[position_];
        if (c == escape) {
            position_++;
            // An escape that is the last byte consumes only itself; an escaped line feed is still
            // counted.
            if (position_ < length_) {
                if (text_[position_] == '\n') line_++;
                position_++;
            }
            continue;
        }
        position_++;
        if (c == '\n') line_++;
        if (c == quote) {
            found = true;
            break;
        }
    }
    *length = position_ - start;
    // An unterminated token covers the rest of the text and leaves the position at its end.
    return found ? kTokenOther : kTokenUnterminated;
}

int Tokenizer::ScanTo(const char** text, int* length, const char* delimiter, int delimiter_length) {
    *length = 0;
    *text = kEmptyText;
    if (text_ == nullptr || position_ >= length_) return EndOfText();
    int start = position_;
    int remaining = length_ - start;
    int found =
        remaining <= kNaiveSearchLimit
            ? SearchTextNoCase(delimiter, delimiter_length, text_ + start, remaining)
            : SearchTextBoyerMooreNoCase(delimiter, delimiter_length, text_ + start, remaining);
    *text = text_ + start;
    // The token includes the delimiter, and the line feeds inside it are counted.
    if (found >= 0) {
        *length = found + delimiter_length;
        position_ = start + *length;
        CountLines(*text, *length);
        return kTokenOther;
    }
    // In expression mode a missing delimiter yields the synthetic closing brace with nothing
    // consumed. Clearing the mode keeps EndOfText from sending a second brace, and later scans
    // read the remaining text outside expression mode.
    if (expression_mode_) {
        expression_mode_ = 0;
        return kTokenCloseBrace;
    }
    *length = remaining;
    position_ = length_;
    CountLines(*text, *length);
    return kTokenUnterminated;
}
