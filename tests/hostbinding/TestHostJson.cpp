// The test host's JSON functions on the value model. Decoding: objects become structures,
// arrays become arrays numbered from 1, strings texts, integral numbers that fit 32 bits
// integers and other numbers decimals, true and false the integers 1 and 0, null a variable
// without value. Encoding the other way: structures in member order, arrays in index order,
// integers and decimals as numbers, texts as strings, no value as null.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/JavaScriptStringEncode.h"
#include "core/NumberConversion.h"
#include "hostbinding/HostProvider.h"
#include "tests/hostbinding/TestHostHandles.h"
#include "values/AggregateElement.h"
#include "values/AggregateElementTree.h"
#include "values/AggregateKey.h"

namespace {

// Used when the caller passes a depth of zero or less.
constexpr int kDefaultDepth = 512;
// Encoding flag bit for line breaks with two-space indentation.
constexpr int kPretty = 1;
// Encoding flag bit that writes the texts "true" and "false" as bare JSON booleans.
constexpr int kBooleanStrings = 2;

// A recursive-descent reader over [data_, end_): at_ moves forward only, every parse step returns
// false at its first error, and that error keeps the offset where it happened.
class JsonReader {
   public:
    JsonReader(const char* data, int length, int depth)
        : data_(data), end_(data + length), depth_(depth) {}

    // Reads the whole text as one value into `out`.
    bool Read(Variable* out) {
        if (!Value(out, 0)) return false;
        SkipSpace();
        // Trailing whitespace is accepted, but any other byte after the value fails the whole
        // decode.
        return at_ == end_ || Fail("Unexpected data after the value");
    }
    const std::string& Error() const { return error_; }

   private:
    // Only the first message is kept, so the failures of the enclosing levels do not replace the
    // precise one; the return of false lets callers write return Fail(...).
    bool Fail(const char* message) {
        if (error_.empty()) {
            error_ = std::string(message) + " at offset " + std::to_string(at_ - data_);
        }
        return false;
    }
    // Only the four JSON whitespace characters are skipped.
    void SkipSpace() {
        while (at_ < end_ && (*at_ == ' ' || *at_ == '\t' || *at_ == '\n' || *at_ == '\r')) at_++;
    }
    bool Literal(const char* word) {
        size_t n = std::strlen(word);
        // The whole word must be present, so a text ending in "tru" fails here without reading
        // past end_.
        if (static_cast<size_t>(end_ - at_) < n || std::memcmp(at_, word, n) != 0) {
            return Fail("Syntax error");
        }
        at_ += n;
        return true;
    }

    bool Value(Variable* out, int level) {
        SkipSpace();
        if (at_ == end_) return Fail("Unexpected end of data");
        switch (*at_) {
            case '{':
                // level counts the enclosing aggregates; with depth 1, "[1]" decodes but "[[1]]"
                // fails at its inner array.
                return level < depth_ ? Object(out, level) : Fail("Nesting too deep");
            case '[':
                return level < depth_ ? Array(out, level) : Fail("Nesting too deep");
            case '"': {
                std::string text;
                if (!ReadString(&text)) return false;
                out->SetValue(text.data(), static_cast<int32_t>(text.size()));
                return true;
            }
            case 't':
                // The value is set before the word is checked; a bad word fails the whole decode,
                // so the early value is never kept.
                out->SetValueInteger(1);
                return Literal("true");
            case 'f':
                out->SetValueInteger(0);
                return Literal("false");
            case 'n':
                out->Clear();
                return Literal("null");
            default:
                return Number(out);
        }
    }

    bool Object(Variable* out, int level) {
        at_++;
        out->MakeAggregate(Variable::kStructure);
        SkipSpace();
        if (at_ < end_ && *at_ == '}') return ++at_, true;
        for (;;) {
            SkipSpace();
            std::string name;
            if (at_ == end_ || *at_ != '"') return Fail("Expected a member name");
            if (!ReadString(&name)) return false;
            SkipSpace();
            if (at_ == end_ || *at_ != ':') return Fail("Expected ':'");
            at_++;
            // Each member is a new variable carrying its name; it is added only when its value
            // parsed, and this reference is dropped either way.
            Variable* member = new Variable(name.data(), static_cast<int32_t>(name.size()));
            bool ok = Value(member, level + 1);
            if (ok)
                out->SetElement(AggregateKey(name.data(), static_cast<int32_t>(name.size())),
                                member);
            member->Release();
            if (!ok) return false;
            SkipSpace();
            if (at_ < end_ && *at_ == ',') {
                at_++;
                continue;
            }
            if (at_ < end_ && *at_ == '}') return ++at_, true;
            return Fail("Expected ',' or '}'");
        }
    }

    bool Array(Variable* out, int level) {
        at_++;
        out->MakeAggregate(Variable::kArray);
        SkipSpace();
        if (at_ < end_ && *at_ == ']') return ++at_, true;
        // Elements are keyed from 1 in text order, so [7,8] yields keys 1 and 2.
        for (int32_t index = 1;; index++) {
            Variable* element = new Variable();
            bool ok = Value(element, level + 1);
            if (ok) out->SetElement(AggregateKey(index), element);
            element->Release();
            if (!ok) return false;
            SkipSpace();
            if (at_ < end_ && *at_ == ',') {
                at_++;
                continue;
            }
            if (at_ < end_ && *at_ == ']') return ++at_, true;
            return Fail("Expected ',' or ']'");
        }
    }

    bool Hex4(unsigned* value) {
        if (end_ - at_ < 4) return Fail("Bad \\u escape");
        *value = 0;
        for (int i = 0; i < 4; i++) {
            char c = *at_++;
            int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
            if (digit < 0) return Fail("Bad \\u escape");
            *value = *value * 16 + static_cast<unsigned>(digit);
        }
        return true;
    }

    // Encodes a code point as one to four UTF-8 bytes; for example 0xE9 becomes C3 A9.
    static void AppendUtf8(std::string* out, unsigned code) {
        if (code < 0x80) {
            *out += static_cast<char>(code);
        } else if (code < 0x800) {
            *out += static_cast<char>(0xC0 | code >> 6);
            *out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            *out += static_cast<char>(0xE0 | code >> 12);
            *out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            *out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            *out += static_cast<char>(0xF0 | code >> 18);
            *out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
            *out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            *out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    bool ReadString(std::string* out) {
        // at_ starts on the opening quote; a backslash at the very end leaves the loop and is
        // reported as unterminated.
        at_++;
        while (at_ < end_ && *at_ != '"') {
            char c = *at_++;
            if (static_cast<unsigned char>(c) < 0x20) return Fail("Control character in a string");
            if (c != '\\') {
                *out += c;
                continue;
            }
            if (at_ == end_) break;
            char e = *at_++;
            static const char kFrom[] = "\"\\/bfnrt";
            static const char kTo[] = "\"\\/\b\f\n\r\t";
            // strchr also finds the table's terminating NUL, so the e check keeps a NUL after the
            // backslash out of the simple escapes.
            if (const char* p = std::strchr(kFrom, e); p && e) {
                *out += kTo[p - kFrom];
            } else if (e == 'u') {
                unsigned code = 0;
                if (!Hex4(&code)) return false;
                if (code >= 0xD800 && code < 0xDC00 && end_ - at_ >= 6 && at_[0] == '\\' &&
                    at_[1] == 'u') {
                    at_ += 2;
                    unsigned low = 0;
                    if (!Hex4(&low)) return false;
                    if (low < 0xDC00 || low > 0xDFFF) return Fail("Bad surrogate pair");
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                AppendUtf8(out, code);
            } else {
                return Fail("Bad escape");
            }
        }
        if (at_ == end_) return Fail("Unterminated string");
        at_++;
        return true;
    }

    bool Number(Variable* out) {
        const char* start = at_;
        bool integral = true;
        if (at_ < end_ && *at_ == '-') at_++;
        auto digits = [&] {
            const char* from = at_;
            while (at_ < end_ && *at_ >= '0' && *at_ <= '9') at_++;
            return at_ > from;
        };
        // Digits are required before any fraction or exponent, so "-" and ".5" fail; leading zeros
        // such as "007" are accepted.
        if (!digits()) return Fail("Syntax error");
        if (at_ < end_ && *at_ == '.') {
            at_++;
            integral = false;
            if (!digits()) return Fail("Syntax error");
        }
        if (at_ < end_ && (*at_ == 'e' || *at_ == 'E')) {
            at_++;
            integral = false;
            if (at_ < end_ && (*at_ == '+' || *at_ == '-')) at_++;
            if (!digits()) return Fail("Syntax error");
        }
        int length = static_cast<int>(at_ - start);
        int error = 0;
        // Eleven characters hold a sign and ten digits, so stoll cannot overflow: "-2147483648"
        // becomes an integer, while "2147483648" falls through as out of range and longer numbers
        // go straight to a decimal.
        if (integral && length <= 11) {
            long long value = std::stoll(std::string(start, static_cast<size_t>(length)));
            if (value >= INT32_MIN && value <= INT32_MAX) {
                out->SetValueInteger(static_cast<int32_t>(value));
                return true;
            }
        }
        mpd_t* decimal = TextToDecimal(nullptr, start, length, length, &error);
        out->SetValueDecimalNocopy(decimal);
        return true;
    }

    const char* data_;
    const char* at_ = data_;
    const char* end_;
    int depth_;
    std::string error_;
};

void Indent(std::string* out, int flags, int level) {
    // Without the pretty flag nothing is written, which keeps compact output on one line.
    if (!(flags & kPretty)) return;
    *out += '\n';
    out->append(static_cast<size_t>(level) * 2, ' ');
}

void WriteString(TestProgram* program, std::string* out, const char* text, int length) {
    int n = 0, size = 0;
    // n is the length of the escaped text, which is then quoted and its block freed.
    char* escaped = JavaScriptStringEncode(program, text, length, &n, &size);
    *out += '"';
    out->append(escaped, static_cast<size_t>(n));
    *out += '"';
    delete[] escaped;
}

// An aggregate that holds itself, at any depth, is written as null where it recurs.
void Write(TestProgram* program, std::string* out, Variable* v, int flags, int level,
           std::vector<Variable*>* path) {
    // Both the cycle check and the output use the variable's RealIdentity.
    v = v->RealIdentity();
    if (AggregateElementTree* tree = v->ElementTree()) {
        if (std::find(path->begin(), path->end(), v) != path->end()) {
            *out += "null";
            return;
        }
        path->push_back(v);
        bool structure = v->AggregateType() == Variable::kStructure;
        List<AggregateElement> elements(0);
        tree->ToList(&elements);
        *out += structure ? '{' : '[';
        bool first = true;
        for (AggregateElement* e = elements.First(); e; e = elements.Next()) {
            if (!first) *out += ',';
            first = false;
            Indent(out, flags, level + 1);
            if (structure) {
                const String& name = e->Key().IndexText();
                WriteString(program, out, name.Text(), name.Length());
                *out += (flags & kPretty) ? ": " : ":";
            }
            Write(program, out, e->Variable(), flags, level + 1, path);
        }
        // An empty aggregate is written as {} or [] with no line break inside.
        if (!first) Indent(out, flags, level);
        *out += structure ? '}' : ']';
        path->pop_back();
        return;
    }
    switch (v->Type()) {
        case Variable::kTypeInteger:
        case Variable::kTypeDecimal: {
            const String& text = v->Value();
            // A number whose text does not end in a digit is written as null, because JSON has no
            // such number.
            bool finite = text.Length() > 0 && (text.Text()[text.Length() - 1] >= '0' &&
                                                text.Text()[text.Length() - 1] <= '9');
            *out += finite ? std::string(text.Text(), static_cast<size_t>(text.Length())) : "null";
            return;
        }
        case Variable::kTypeText: {
            const String& text = v->Value();
            // With the boolean flag only the exact texts "true" and "false" are written bare;
            // every other text is escaped and quoted.
            if ((flags & kBooleanStrings) && (text.Length() == 4 || text.Length() == 5) &&
                (std::strcmp(text.Text(), "true") == 0 || std::strcmp(text.Text(), "false") == 0)) {
                *out += text.Text();
                return;
            }
            WriteString(program, out, text.Text(), text.Length());
            return;
        }
        default:
            *out += "null";
    }
}

}  // namespace

int zkProgram_JSON_Decode(zkProgram, const char* data, int length, zkVariable output, char** error,
                          int, int depth) {
    // Null data is read as empty text, which fails with "Unexpected end of data at offset 0".
    JsonReader reader(data ? data : "", data ? TextLength(data, length) : 0,
                      depth > 0 ? depth : kDefaultDepth);
    Variable* value = new Variable();
    bool ok = reader.Read(value);
    if (ok) {
        // The output variable changes only on success; on failure the caller gets the message as a
        // given block when it asks for one.
        VariableOf(output)->SetValueVariable(value);
    } else if (error) {
        const std::string& message = reader.Error();
        *error = new char[message.size() + 1];
        std::memcpy(*error, message.c_str(), message.size() + 1);
        HostRules::BlockGiven(*error, message.size() + 1);
    }
    value->Release();
    return ok ? 1 : 0;
}

char* zkProgram_JSON_Encode(zkProgram program, zkVariable input, int flags, int* length,
                            int* size) {
    std::string text;
    std::vector<Variable*> path;
    Write(ProgramOf(program), &text, VariableOf(input), flags, 0, &path);
    // The caller receives a NUL-terminated given block whose size is the length plus one.
    char* block = new char[text.size() + 1];
    std::memcpy(block, text.c_str(), text.size() + 1);
    HostRules::BlockGiven(block, text.size() + 1);
    if (length) *length = static_cast<int>(text.size());
    if (size) *size = static_cast<int>(text.size()) + 1;
    return block;
}
