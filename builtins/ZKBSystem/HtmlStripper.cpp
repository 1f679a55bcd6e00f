/*
 * Splits text into words (runs of ASCII letters and digits) and one-byte items, and copies it into
 * a link buffer, dropping tags whose names are not allowed. Strip drives the scan with Read and a
 * one-item lookahead from Peek; Read hands back the pushed item first, so Peek never consumes
 * anything. The removal and quote flags live in Strip. Output records the count and last byte
 * written, which SeparateWords uses after a removed tag. The allowed set holds views into the
 * caller's list, so that list must outlive the object.
 */
#include "builtins/ZKBSystem/HtmlStripper.h"

#include "core/String.h"
#include "core/TextSearch.h"

namespace {

bool IsAsciiAlnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsAsciiSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

unsigned char AsciiLower(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

}  // namespace

size_t HtmlStripper::NoCaseHash::operator()(std::string_view name) const {
    // FNV-1a over the lower-cased bytes.
    size_t hash = 14695981039346656037ull;
    for (char c : name) {
        // Each byte is lower-cased before hashing so that names differing only in case hash alike;
        // this must agree with NoCaseEqual, or lookups miss.
        hash ^= AsciiLower(static_cast<unsigned char>(c));
        hash *= 1099511628211ull;
    }
    return hash;
}

bool HtmlStripper::NoCaseEqual::operator()(std::string_view a, std::string_view b) const {
    // The size check comes first, so CompareNoCase only ever compares two equal lengths.
    return a.size() == b.size() &&
           CompareNoCase(a.data(), b.data(), static_cast<int>(a.size())) == 0;
}

HtmlStripper::HtmlStripper(const char* text, int length, const char* allowed, int allowed_length)
    : text_(text ? text : ""),
      length_(text ? length : 0),
      output_(zkLinkBuffer_Allocate(length > 0 ? length : 1, length > 0 ? length : 1)) {
    if (allowed == nullptr) allowed_length = 0;
    // Splits the list on commas and trims blanks: " b , I,,p" gives "b", "I" and "p", with the
    // empty piece skipped.
    for (int start = 0; start < allowed_length;) {
        int found = SearchTextNoCase(",", 1, allowed + start, allowed_length - start);
        int end = found < 0 ? allowed_length : start + found;
        int a = start, b = end;
        while (a < b && IsAsciiSpace(static_cast<unsigned char>(allowed[a]))) a++;
        while (b > a && IsAsciiSpace(static_cast<unsigned char>(allowed[b - 1]))) b--;
        if (b > a) allowed_.emplace(allowed + a, static_cast<size_t>(b - a));
        // Without a comma, end is allowed_length, which ends the loop.
        start = end + 1;
    }
}

HtmlStripper::~HtmlStripper() { zkLinkBuffer_Free(output_); }

HtmlStripper::Item HtmlStripper::Read() {
    // A pushed item from Peek comes back first, so Peek followed by Read yields the same item.
    if (has_pushed_) {
        has_pushed_ = false;
        return pushed_;
    }
    if (position_ >= length_) return {Kind::kEnd, text_ + position_, 0};
    const char* start = text_ + position_;
    unsigned char c = static_cast<unsigned char>(*start);
    // Each byte of a multibyte character is a separate kOther item.
    if (IsAsciiAlnum(c)) {
        int end = position_;
        while (end < length_ && IsAsciiAlnum(static_cast<unsigned char>(text_[end]))) end++;
        Item word{Kind::kWord, start, end - position_};
        position_ = end;
        return word;
    }
    position_++;
    switch (c) {
        case '<':
            return {Kind::kOpen, start, 1};
        case '>':
            return {Kind::kClose, start, 1};
        case '\'':
            return {Kind::kSingleQuote, start, 1};
        case '"':
            return {Kind::kDoubleQuote, start, 1};
        case '/':
            return {Kind::kSlash, start, 1};
        default:
            return {Kind::kOther, start, 1};
    }
}

HtmlStripper::Item HtmlStripper::Peek() {
    // Two Peeks in a row return the same item, because the inner Read returns the pushed item and
    // it is pushed again.
    Item item = Read();
    pushed_ = item;
    has_pushed_ = true;
    return item;
}

bool HtmlStripper::IsAllowed(const Item& word) const {
    return allowed_.count(std::string_view(word.text, static_cast<size_t>(word.length))) != 0;
}

void HtmlStripper::Output(const char* text, int length) {
    if (length <= 0) return;
    zkLinkBuffer_Concat_String(output_, text, length);
    output_count_ += length;
    last_output_ = text[length - 1];
}

// Example: in "one<b>two" with b not allowed, the output ends in "e" and the next item is "two",
// so the result is "one two". No blank is added at the start of the output, after ">" or
// whitespace, or before "<", whitespace or the end.
void HtmlStripper::SeparateWords() {
    if (output_count_ == 0 || last_output_ == '>' ||
        IsAsciiSpace(static_cast<unsigned char>(last_output_))) {
        return;
    }
    Item next = Peek();
    if (next.kind == Kind::kEnd || next.length == 0) return;
    if (next.text[0] != '<' && !IsAsciiSpace(static_cast<unsigned char>(next.text[0]))) {
        Output(" ", 1);
    }
}

void HtmlStripper::Strip(zkVariable result) {
    bool removing = false, single_quotes = false, double_quotes = false;
    for (Item item = Read(); item.kind != Kind::kEnd; item = Read()) {
        // Inside a removed tag, a quote of one kind does not toggle the other: in <a t='x>"y'>,
        // the ">" and '"' are ignored until the closing "'".
        if (removing) {
            if (item.kind == Kind::kSingleQuote && !double_quotes) {
                single_quotes = !single_quotes;
            } else if (item.kind == Kind::kDoubleQuote && !single_quotes) {
                double_quotes = !double_quotes;
            } else if (item.kind == Kind::kClose && !single_quotes && !double_quotes) {
                removing = false;
                SeparateWords();
            }
            continue;
        }
        if (item.kind != Kind::kOpen) {
            Output(item.text, item.length);
            continue;
        }
        // For an allowed name only "<" is emitted here; the name and the rest of the tag are
        // copied by later iterations.
        Item next = Peek();
        if (next.kind == Kind::kWord) {
            if (IsAllowed(next)) {
                Output("<", 1);
            } else {
                removing = true;
            }
        } else if (next.kind == Kind::kSlash) {
            // This consumes the "/"; "</" not followed by a word, as in "</ >", stays as text.
            Read();
            Item name = Peek();
            if (name.kind != Kind::kWord || IsAllowed(name)) {
                Output("</", 2);
            } else {
                removing = true;
            }
        } else {
            // A "<" followed by anything but a word or "/", as in "a < 3", stays as text.
            Output("<", 1);
        }
        if (removing) single_quotes = double_quotes = false;
    }
    // A removed tag left unclosed at the end of the text loses everything after its "<".
    int length = 0, size = 0;
    char* block = zkLinkBuffer_Release(output_, &length, &size, 1);
    block[length] = '\0';
    zkVariable_SetValue_Nocopy(result, block, length, size);
}
