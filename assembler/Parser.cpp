// The tokenizer and the statement state machine of the assembly text reader.
#include "assembler/Parser.h"

#include <algorithm>
#include <cstring>

#include "core/File.h"

namespace {

// Error codes raised by the reader itself.
constexpr int kErrorInternal = 305;
constexpr int kErrorUnknownDirective = 314;
constexpr int kErrorUnknownOpcode = 315;
constexpr int kErrorUnexpectedComma = 318;
constexpr int kErrorNumberFirst = 319;
constexpr int kErrorStringFirst = 320;
constexpr int kErrorExpectedOperand = 321;
constexpr int kErrorExpectedString = 322;
constexpr int kErrorExpectedCallType = 323;
constexpr int kErrorLocalized = 325;
constexpr int kErrorExpectedComma = 326;
constexpr int kErrorUnknownCallType = 327;
constexpr int kErrorUnknownQualifier = 328;

// Newline is not a blank: it is its own token (kTokenLineEnd), which ends statements. So only
// these bytes are skipped between tokens.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Identifiers start with '_' or an ASCII letter and may go on with digits. So "9a" reads as the
// number "9" followed by the identifier "a".
bool IsIdentifierStart(char c) { return c == '_' || IsLetter(c); }
bool IsIdentifierByte(char c) { return IsIdentifierStart(c) || IsDigit(c); }

// IsIdentifierByte for every byte value, for the loops over long identifiers.
struct IdentifierBytes {
    // Indexed by the unsigned byte value. Bytes 128 to 255 fail every range test in
    // IsIdentifierByte, so they never count as identifier bytes.
    bool is[256] = {};
    IdentifierBytes() {
        for (int c = 0; c < 256; ++c) is[c] = IsIdentifierByte(static_cast<char>(c));
    }
};
const IdentifierBytes kIdentifierBytes;

// The value of a hexadecimal digit, or -1.
int HexValue(char c) {
    // Example: 'c' gives 'c' - 'a' + 10 = 12, and '7' gives 7; any other byte gives -1.
    if (IsDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Exact, case-sensitive match of a counted word against a NUL-terminated one. The lengths are
// compared first, so memcmp never reads past either word. A negative length becomes a huge size_t
// and so never matches.
bool WordIs(const char* word, int length, const char* expected) {
    return static_cast<size_t>(length) == std::strlen(expected) &&
           std::memcmp(word, expected, static_cast<size_t>(length)) == 0;
}

// The counted piece of input is appended by length, since it is not NUL-terminated inside the
// window.
String Message(const char* prefix, const char* text, int length) {
    String message(prefix);
    message.Append(text, length);
    return message;
}

String QuotedMessage(const char* prefix, const char* text, int length) {
    String message(prefix);
    message.Append('"');
    message.Append(text, length);
    message.Append('"');
    return message;
}

// A matching word first ORs its set bits into the function's flags and then clears its clear bits.
struct Qualifier {
    const char* word;
    int set;
    int clear;
};

// Example: "external" then "internal" gives (0 | 0x01) & ~0 = 0x01, then (0x01 | 0) & ~0x01 = 0.
// Of two opposing words, the later one wins.
constexpr Qualifier kQualifiers[] = {
    {"external", 0x01, 0},
    {"internal", 0, 0x01},
    {"compresswhitespace", 0x02, 0},
    {"erroroutputlevelon", 0x04, 0},
    {"erroroutputleveloff", 0x08, 0},
    {"stdoutinherit", 0x10, 0},
    {"private", 0x20, 0},
};

// Positions are 32-bit: larger inputs are refused.
constexpr std::int64_t kLargestInput = 0x7FFFFFFF;

// How the compiler writes an infinite float; after a '-' it reads as a negative number.
constexpr char kInfinity[] = "Infinity";

}  // namespace

// A null text or negative size gives an empty input: limit_ is 0 and at_end_ stays true, so Fill
// never reads and the first token is kTokenEnd.
Parser::Parser(const char* text, int32_t size)
    : window_(text), limit_(text == nullptr || size < 0 ? 0 : size) {}

Parser::Parser(File* input) : input_(input) {
    std::int64_t length = input_->Length();
    // A negative length is the file failing to report its size. The reason is taken from the file
    // and the parser reads nothing.
    if (length < 0) {
        mapped_ = false;
        map_error_ = input_->Error();
        return;
    }
    if (length > kLargestInput) {
        mapped_ = false;
        map_error_.Assign("File too large");
        return;
    }
    // The size only sets the window: the text is read to its end whatever it says, so that a
    // pipe, a FIFO or a file of /proc, which give a size of 0, is read whole. An empty file
    // reads as no statement.
    if (length == 0) length = kStreamWindowSize;
    // Example: a 1000-byte file gets a 1000-byte window, a larger file the 256 KiB kWindowSize,
    // and a size-0 input the 64 KiB stream window.
    buffer_size_ = length < kWindowSize ? static_cast<int32_t>(length) : kWindowSize;
    buffer_ = new char[static_cast<size_t>(buffer_size_)];
    window_ = buffer_;
    // at_end_ defaults to true, so the text constructor never reaches input_->Read. Only a file
    // turns it off.
    at_end_ = false;
    Fill(0);  // a file that cannot be read at all fails here, before any statement
}

// buffer_ stays null for the text constructor, and delete[] of null does nothing.
Parser::~Parser() { delete[] buffer_; }

bool Parser::Fill(int32_t position) {
    // A loop, because one Read may return fewer bytes than are needed to reach the position.
    while (position >= limit_ && !at_end_ && mapped_) {
        // kept counts the bytes of the token being read, from keep_ to limit_. wanted is the
        // window size needed to hold keep_ through position.
        const int32_t kept = limit_ - keep_;
        const std::int64_t wanted = std::int64_t(position) - keep_ + 1;
        // Example: keep_ 100, position 400 and a 256-byte window give wanted 301, so the window
        // grows to max(512, 301) = 512.
        if (wanted > buffer_size_) {
            // One token longer than the window: the window grows to hold it.
            std::int64_t size = std::int64_t(buffer_size_) * 2;
            if (size < wanted) size = wanted;
            if (size > kLargestInput) size = kLargestInput;
            char* grown = new char[static_cast<size_t>(size)];
            if (kept > 0) std::memcpy(grown, PointerAt(keep_), static_cast<size_t>(kept));
            delete[] buffer_;
            buffer_ = grown;
            buffer_size_ = static_cast<int32_t>(size);
        } else if (kept > 0 && keep_ > base_) {
            // When keep_ equals base_ the kept bytes are already at the buffer's start. memmove is
            // used because source and destination may overlap.
            std::memmove(buffer_, PointerAt(keep_), static_cast<size_t>(kept));
        }
        // After this, PointerAt maps keep_ to buffer_[0], so every position from keep_ on stays
        // addressable. Pointers taken into the window before the move are stale.
        window_ = buffer_;
        base_ = keep_;
        // room is the free space after the kept bytes, capped so limit_ cannot pass kLargestInput
        // and positions stay within int32_t. It reaches 0 only at that cap, which then reads as
        // the end of input.
        const std::int64_t room =
            std::min<std::int64_t>(buffer_size_ - kept, kLargestInput - limit_);
        const std::int64_t got = room > 0 ? input_->Read(buffer_ + kept, room) : 0;
        // A read failure clears mapped_. That ends the loop, and NextToken then reports kTokenEnd.
        if (got < 0) {
            mapped_ = false;
            map_error_ = input_->Error();
        } else if (got == 0) {
            at_end_ = true;
        } else {
            limit_ += static_cast<int32_t>(got);
        }
    }
    return position < limit_;
}

// A linear scan of the eleven directive words. The word excludes the '.', so ".function" is looked
// up as "function".
Parser::Directive Parser::DirectiveOf(const char* word, int length) {
    static const struct {
        const char* word;
        Directive directive;
    } kDirectives[] = {
        {"local", kDirectiveLocal},
        {"ident", kDirectiveIdent},
        {"global", kDirectiveGlobal},
        {"string", kDirectiveString},
        {"system", kDirectiveSystem},
        {"version", kDirectiveVersion},
        {"function", kDirectiveFunction},
        {"parameter", kDirectiveParameter},
        {"localized", kDirectiveLocalized},
        {"endfunction", kDirectiveEndFunction},
        {"disable_logging", kDirectiveDisableLogging},
    };
    for (const auto& entry : kDirectives) {
        if (WordIs(word, length, entry.word)) return entry.directive;
    }
    return kDirectiveNone;
}

int Parser::NextToken(const char*& text, int& length, String& buffer) {
    // Once mapped_ is false every token comes out as kTokenEnd, which Parse turns into its result
    // 1.
    int kind = ReadToken(text, length, buffer);
    // After a failed read the token may be cut short: the input ends before it.
    return mapped_ ? kind : kTokenEnd;
}

int Parser::ReadToken(const char*& text, int& length, String& buffer) {
    for (;;) {
        // No earlier token is needed any more: the window may let go of everything before
        // the next one.
        for (;;) {
            // Skips a run of blanks inside the window and refills when the run reaches the
            // window's end. keep_ follows position_, so a refill keeps nothing before the next
            // token.
            const char* at = PointerAt(position_);
            const char* end = PointerAt(limit_);
            const char* from = at;
            while (at < end && IsBlank(*at)) ++at;
            position_ += static_cast<int32_t>(at - from);
            keep_ = position_;
            if (at < end || !Fill(position_)) break;
        }
        length = 0;
        if (position_ >= limit_) {
            text = PointerAt(position_);
            return kTokenEnd;
        }
        text = PointerAt(position_);
        char c = ByteAt(position_);
        // The newline is consumed here but not counted. The state that receives kTokenLineEnd
        // increments line_.
        if (c == '\n') {
            ++position_;
            return kTokenLineEnd;
        }
        if (IsIdentifierStart(c)) return ReadIdentifier(text, length);
        if (IsDigit(c)) return ReadNumber(text, length);
        // A NUL ends the input and stays in place, so every later call ends too.
        if (c == '\0') return kTokenEnd;
        // start is the punctuation byte's position. position_ is moved past it before any reader
        // below runs.
        int32_t start = position_++;
        switch (c) {
            case '"':
                return ReadQuotedString(text, length, buffer);
            case ',':
                length = 1;
                return kTokenComma;
            case '-':
                return ReadAfterMinus(start, text, length);
            case '.':
                return ReadDirective(text, length);
            // A ';' comment runs up to the newline, which is left to be read as the line end
            // token. keep_ moves with it, so the window need not hold the comment.
            case ';':
                while (Has(position_) && ByteAt(position_) != '\n' && ByteAt(position_) != '\0') {
                    keep_ = ++position_;
                }
                // Goes on to read the token after the comment.
                continue;
            default:
                // Any other byte, such as a lone ':' or a byte of 128 or above, is a one-byte
                // error token.
                length = 1;
                return kTokenError;
        }
    }
}

int Parser::ReadIdentifier(const char*& text, int& length) {
    // ReadToken set keep_ to this start, so the identifier's first bytes survive any refill during
    // the scan.
    int32_t start = position_;
    // Through the window's bytes at a time; at its end the window moves on.
    do {
        const unsigned char* at = reinterpret_cast<const unsigned char*>(PointerAt(position_));
        const unsigned char* end = reinterpret_cast<const unsigned char*>(PointerAt(limit_));
        const unsigned char* from = at;
        while (at < end && kIdentifierBytes.is[*at]) ++at;
        position_ += static_cast<int32_t>(at - from);
        // Stopping inside the window means a non-identifier byte was found. At the window's end,
        // Has reads more and the scan goes on.
        if (at < end) break;
    } while (Has(position_));
    // Only a ':' directly after the name, with no blank between, makes a label. Example: "loop:"
    // gives a label "loop" of length 4, with the ':' consumed.
    bool label = At(position_, ':');
    text = PointerAt(start);
    length = position_ - start;
    if (label) {
        ++position_;
        return kTokenLabel;
    }
    return kTokenIdentifier;
}

int Parser::ReadNumber(const char*& text, int& length) {
    int32_t start = position_;
    // Hexadecimal only when "0x" or "0X" is followed by a hex digit. "0x" alone reads as the
    // number "0" and then the identifier "x".
    bool hex = ByteAt(start) == '0' && (At(start + 1, 'x') || At(start + 1, 'X')) &&
               Has(start + 2) && HexValue(ByteAt(start + 2)) >= 0;
    // The hex token's text keeps its "0x" prefix; scanning starts after it.
    position_ = hex ? start + 2 : start;
    int dots = 0;
    while (Has(position_)) {
        char c = ByteAt(position_);
        // Dots are counted anywhere, hex included. So "1.5" and "1." are numbers, while "1.2.3" is
        // an error token whose text is the whole run.
        if (c == '.') {
            ++dots;
        } else if (hex ? HexValue(c) < 0 : !IsDigit(c)) {
            break;
        }
        ++position_;
    }
    text = PointerAt(start);
    length = position_ - start;
    return dots >= 2 ? kTokenError : kTokenNumber;
}

// The raw bytes of a string are not kept: the window lets go of each byte once it is decoded.
int Parser::ReadQuotedString(const char*& text, int& length, String& buffer) {
    decoded_.clear();
    for (;;) {
        // keep_ follows position_ because only decoded_ needs the string's bytes. The window may
        // drop each byte once it has been copied.
        keep_ = position_;
        if (!Has(position_)) break;
        // The bytes up to the next quote, backslash or line end go over at once.
        const char* at = PointerAt(position_);
        const char* end = PointerAt(limit_);
        const char* from = at;
        while (at < end && *at != '"' && *at != '\\' && *at != '\n') ++at;
        if (at > from) {
            decoded_.append(from, static_cast<size_t>(at - from));
            position_ += static_cast<int32_t>(at - from);
            continue;
        }
        char c = ByteAt(position_++);
        // The closing quote. The decoded bytes go to buffer, text points past the quote, and
        // length stays 0 as ReadToken set it.
        if (c == '"') {
            buffer.Assign(decoded_.data(), static_cast<int>(decoded_.size()));
            text = PointerAt(position_);
            return kTokenString;
        }
        if (c == '\\') {
            // Two hexadecimal digits must follow inside the input.
            int high = Has(position_) ? HexValue(ByteAt(position_)) : -1;
            // Example: "\4F" gives high 4 and low 15, and stores the byte 4 * 16 + 15 = 79.
            int low = Has(position_ + 1) ? HexValue(ByteAt(position_ + 1)) : -1;
            if (high < 0 || low < 0) {
                // The error token points at the backslash.
                text = PointerAt(position_ - 1);
                length = 1;
                return kTokenError;
            }
            decoded_.push_back(static_cast<char>(high * 16 + low));
            position_ += 2;
            continue;
        }
        // A newline inside a string stays in the value. It is counted here because no line end
        // token will be read for it.
        if (c == '\n') ++line_;
        decoded_.push_back(c);
    }
    // The input ended before a closing quote. The partial string is dropped and kTokenEnd is
    // returned, which Parse treats according to its current state.
    text = PointerAt(position_);
    return kTokenEnd;
}

// A '-' makes the number after it negative; blanks may stand between them. The compiler
// writes an infinite float operand as "-Infinity", which reads as a number too. Anything
// else after the '-' makes the '-' an error token.
int Parser::ReadAfterMinus(int32_t start, const char*& text, int& length) {
    while (Has(position_) && IsBlank(ByteAt(position_))) ++position_;
    // Blanks between '-' and its operand were skipped above. position_ now points at the operand,
    // while start still points at the '-'.
    int kind = kTokenError;
    if (Has(position_) && IsDigit(ByteAt(position_))) {
        // ReadNumber begins at the digit, so for "- 5" its text starts at the '5'.
        kind = ReadNumber(text, length);
    } else if (Has(position_) && IsIdentifierStart(ByteAt(position_))) {
        kind = ReadIdentifier(text, length);
        // Only the exact identifier "Infinity" counts. "-infinity", "-Infinityx" and the label
        // "-Infinity:" are errors.
        kind = (kind == kTokenIdentifier && WordIs(text, length, kInfinity)) ? kTokenNumber
                                                                             : kTokenError;
    }
    if (kind != kTokenNumber) {
        text = PointerAt(start);
        length = 1;
        return kTokenError;
    }
    // The token is widened back to the '-', blanks included. Example: '-' at 10 and '5' at 12 give
    // length 12 + 1 - 10 = 3 and the text "- 5".
    length = static_cast<int>(text + length - PointerAt(start));
    text = PointerAt(start);
    return kTokenNumber;
}

// '.' and a directive word, with blanks allowed between them. For an unknown word the error
// token's text is the word.
int Parser::ReadDirective(const char*& text, int& length) {
    // The '.' is one byte back, since ReadToken already stepped past it.
    int32_t dot = position_ - 1;
    while (Has(position_) && IsBlank(ByteAt(position_))) ++position_;
    if (Has(position_) && IsIdentifierStart(ByteAt(position_))) {
        int kind = ReadIdentifier(text, length);
        // A label (the word followed by ':') or an unknown word makes an error token with the word
        // as text. A directive token's text is the bare word, without the '.'.
        if (kind == kTokenIdentifier && DirectiveOf(text, length) != kDirectiveNone) {
            return kTokenDirective;
        }
        return kTokenError;
    }
    if (Has(position_) && IsDigit(ByteAt(position_))) {
        // The digits after ". " are consumed so they are not read again as a number token. The
        // error text is that number.
        ReadNumber(text, length);
        return kTokenError;
    }
    // A '.' followed by anything else is a one-byte error token on the '.' itself.
    text = PointerAt(dot);
    length = 1;
    return kTokenError;
}

int Parser::ParseFunctionQualifier(int& flags, const char* word, int length) {
    // An empty word changes nothing and succeeds. StepQualifiers relies on this to skip quoted
    // strings.
    if (length == 0) return 0;
    for (const Qualifier& qualifier : kQualifiers) {
        if (WordIs(word, length, qualifier.word)) {
            flags = (flags | qualifier.set) & ~qualifier.clear;
            return 0;
        }
    }
    return ReportError(kErrorUnknownQualifier,
                       QuotedMessage("Unrecognized function qualifier ", word, length));
}

int Parser::ParseCallType(int& type, const char* word, int length) {
    // type is left at -1 only for an unknown word, the case that returns an error.
    type = -1;
    if (length == 0 || WordIs(word, length, "value")) {
        type = 0;
        return 0;
    }
    if (WordIs(word, length, "reference")) {
        type = 1;
        return 0;
    }
    return ReportError(kErrorUnknownCallType,
                       Message("Unknown parameter call type: ", word, length));
}

int Parser::Parse() {
    for (;;) {
        const char* text = nullptr;
        int length = 0;
        int kind = NextToken(text, length, string_buffer_);
        // A read failure outranks every state. Its reason stays in MapError and is not passed to
        // ReportError.
        if (kind == kTokenEnd && !mapped_) return 1;  // the file could not be read to its end
        // End of input is normal only between statements. In other states it reaches the state's
        // handler: most report an error, kStateQualifiers begins the function, and kStateVersion
        // hands it to SetVersion.
        if (state_ == kStateReady && kind == kTokenEnd) return 0;
        int result = 0;
        switch (state_) {
            case kStateReady:
                result = StepReady(kind, text, length);
                break;
            case kStateOperand:
                result = StepOperand(kind, text, length);
                break;
            case kStateComma:
                if (kind == kTokenComma) {
                    state_ = kStateOperand;
                } else {
                    result = ReportError(kErrorExpectedComma,
                                         Message("Expected comma, found ", text, length));
                }
                break;
            case kStateIdentifier:
                if (kind == kTokenIdentifier) {
                    // Kept apart: the input's window moves on while the statement is read.
                    pending_identifier_.Assign(text, length);
                    qualifier_flags_ = 0;
                    // A .function name goes on to its qualifier words. Every other directive that
                    // names an identifier goes on to its quoted string.
                    state_ = directive_ == kDirectiveFunction ? kStateQualifiers : kStateString;
                } else {
                    result = ReportError(
                        kErrorExpectedOperand,
                        String(directive_ == kDirectiveFunction ? "Expected underscore or letter"
                                                                : "Expected directive identifier"));
                }
                break;
            case kStateString:
                result = StepString(kind, text, length);
                break;
            case kStateCallType:
                // A parameter with no call type gets type 0. Its line end is counted here because
                // the state returns to ready without it.
                if (kind == kTokenLineEnd) {
                    result =
                        DeclareParameter(pending_identifier_.Text(), pending_identifier_.Length(),
                                         saved_string_.Text(), saved_string_.Length(), 0);
                    ++line_;
                } else if (kind == kTokenIdentifier) {
                    // DeclareParameter runs only when the call type word is known. The line end
                    // after the word is read and counted later by the ready state.
                    int type = 0;
                    result = ParseCallType(type, text, length);
                    if (result == 0) {
                        result = DeclareParameter(
                            pending_identifier_.Text(), pending_identifier_.Length(),
                            saved_string_.Text(), saved_string_.Length(), type);
                    }
                } else {
                    result = ReportError(kErrorExpectedCallType,
                                         String("Expected symbol 'value' or 'reference' (without "
                                                "quotes) for parameter type"));
                }
                // The parameter statement ends here on every path, even after an error.
                state_ = kStateReady;
                break;
            case kStateQualifiers:
                result = StepQualifiers(kind, text, length);
                break;
            case kStateKey:
                if (kind == kTokenString) {
                    // Copied because the next quoted string overwrites string_buffer_.
                    key_string_.Assign(string_buffer_.Text(), string_buffer_.Length());
                    state_ = kStateText;
                } else {
                    result = ReportError(kErrorExpectedString,
                                         Message("Expected quoted string, got ", text, length));
                }
                break;
            case kStateText:
                if (kind == kTokenString) {
                    // ParseLocalizedText fills head. It goes to AddLocalized with the saved
                    // language string and the key.
                    int head = -1;
                    result =
                        ParseLocalizedText(string_buffer_.Text(), string_buffer_.Length(), head);
                    // AddLocalized runs only when the text parsed without error. Its -1 becomes a
                    // general localized error.
                    if (result == 0 &&
                        AddLocalized(saved_string_.Text(), saved_string_.Length(),
                                     key_string_.Text(), key_string_.Length(), head) == -1) {
                        result =
                            ReportError(kErrorLocalized, String("Error in Localized Languages"));
                    }
                    state_ = kStateReady;
                } else {
                    result = ReportError(kErrorExpectedString,
                                         Message("Expected quoted string, got ", text, length));
                }
                break;
            case kStateVersion:
                // Takes the next token whatever it is; a line end read here is not counted.
                result = SetVersion(text, length);
                state_ = kStateReady;
                break;
        }
        // The first nonzero result ends the parse with that value, whatever state is left.
        if (result != 0) return result;
    }
}

int Parser::StepReady(int kind, const char* text, int length) {
    switch (kind) {
        case kTokenIdentifier: {
            // Any identifier at the start of a statement is taken as an opcode name.
            const OpcodeInfo* row = opcode_lookup_.Lookup(text, length);
            if (row == nullptr) {
                return ReportError(kErrorUnknownOpcode,
                                   Message("unrecognized operation code: ", text, length));
            }
            opcode_ = row;
            operands_expected_ = static_cast<int>(row->operand_count);
            operand_number_ = 0;
            // An opcode without operands completes its statement. Otherwise its operands follow,
            // separated by commas.
            state_ = operands_expected_ > 0 ? kStateOperand : kStateReady;
            // EmitOpcode always comes before any ResolveOperand of the same statement.
            return EmitOpcode(static_cast<int>(row->code), operands_expected_);
        }
        case kTokenNumber:
            return ReportError(
                kErrorNumberFirst,
                Message("Expected label, directive, or operator, found a number: ", text, length));
        case kTokenString:
            return ReportError(
                kErrorStringFirst,
                String("Expected label, directive, or operator, found a quoted string"));
        case kTokenLineEnd:
            ++line_;
            return 0;
        // A label does not end the statement: an opcode or directive may follow it on the same
        // line.
        case kTokenLabel:
            return DefineLabel(text, length);
        case kTokenComma:
            return ReportError(kErrorUnexpectedComma, String("Unexpected comma"));
        case kTokenDirective:
            break;
        // Only error tokens arrive here, because Parse handles kTokenEnd in the ready state before
        // this step.
        default:
            return ReportError(
                kErrorUnknownDirective,
                Message("Unrecognized directive or punctuation mark: ", text, length));
    }
    // The directive token's text is the bare word, so it is looked up again. ReadDirective returns
    // the token only for a known word.
    directive_ = DirectiveOf(text, length);
    switch (directive_) {
        case kDirectiveGlobal:
        case kDirectiveSystem:
        case kDirectiveString:
        case kDirectiveLocal:
        case kDirectiveParameter:
        case kDirectiveFunction:
            state_ = kStateIdentifier;
            return 0;
        case kDirectiveLocalized:
        case kDirectiveIdent:
            state_ = kStateString;
            return 0;
        case kDirectiveEndFunction:
            return EndFunction();
        case kDirectiveVersion:
            state_ = kStateVersion;
            return 0;
        case kDirectiveDisableLogging:
            return DisableLogging();
        case kDirectiveNone:
            break;
    }
    return ReportError(kErrorInternal,
                       String("Internal error:  Illogical state for DIRECTIVE string"));
}

int Parser::StepOperand(int kind, const char* text, int length) {
    if (kind != kTokenIdentifier && kind != kTokenNumber) {
        return ReportError(kErrorExpectedOperand,
                           String("Expected an immediate value (symbol or number)"));
    }
    ++operand_number_;
    // Operands after the second also take second_kind.
    int operand_kind = operand_number_ == 1 ? opcode_->first_kind : opcode_->second_kind;
    // Example: with 2 expected, the first operand leaves to_come 1 and the comma state, and the
    // second leaves 0 and the ready state.
    int to_come = operands_expected_ - operand_number_;
    // The state is set before ResolveOperand, so a nonzero result from it still leaves a
    // consistent state.
    state_ = to_come > 0 ? kStateComma : kStateReady;
    return ResolveOperand(text, length, to_come, operand_kind);
}

int Parser::StepString(int kind, const char* text, int length) {
    if (kind != kTokenString) {
        return ReportError(kErrorExpectedString,
                           Message("Expected quoted string, got ", text, length));
    }
    const char* value = string_buffer_.Text();
    int value_length = string_buffer_.Length();
    // Ready is set first, so the parameter and localized cases can override it below.
    state_ = kStateReady;
    switch (directive_) {
        case kDirectiveGlobal:
            return DeclareGlobal(pending_identifier_.Text(), pending_identifier_.Length(), value,
                                 value_length);
        case kDirectiveSystem:
            return DeclareSystem(pending_identifier_.Text(), pending_identifier_.Length(), value,
                                 value_length);
        case kDirectiveString:
            return DeclareString(pending_identifier_.Text(), pending_identifier_.Length(), value,
                                 value_length);
        case kDirectiveLocal:
            return DeclareLocal(pending_identifier_.Text(), pending_identifier_.Length(), value,
                                value_length);
        case kDirectiveIdent:
            return AddIdent(value, value_length);
        case kDirectiveParameter:
            // Saved because the next token overwrites string_buffer_. The call type word comes
            // next.
            saved_string_.Assign(value, value_length);
            state_ = kStateCallType;
            return 0;
        case kDirectiveLocalized:
            // A .localized statement reads three strings in order: this one (saved), then the key,
            // then the text.
            saved_string_.Assign(value, value_length);
            state_ = kStateKey;
            return 0;
        default:
            return ReportError(kErrorInternal,
                               String("Internal error:  Illogical state for DIRECTIVE string"));
    }
}

// The words after a .function name up to its line end. The end of the input closes the line
// as its line end would.
int Parser::StepQualifiers(int kind, const char* text, int length) {
    if (kind == kTokenLineEnd || kind == kTokenEnd) {
        state_ = kStateReady;
        int result = BeginFunction(pending_identifier_.Text(), pending_identifier_.Length(),
                                   qualifier_flags_);
        // Only a real line end is counted. At end of input the function is begun without one.
        if (kind == kTokenLineEnd) ++line_;
        return result;
    }
    // A quoted string among the qualifiers is passed with length 0 and so is skipped.
    if (kind == kTokenString) length = 0;
    return ParseFunctionQualifier(qualifier_flags_, text, length);
}
