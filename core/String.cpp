/*
 * Implements the String class and a few free text helpers. Every String keeps a block from array
 * new that holds `length_` bytes plus a NUL, and its size is always a multiple of kBlockUnit.
 * Edits either work inside the current block or copy into a larger block, which is sized through
 * RoundedCapacity. Number assignment formats into a new block and hands it over through Adopt.
 * Substring and padding helpers return new Strings and leave the source as it is.
 */
#include "core/String.h"

#include <cstdio>
#include <cstring>

namespace {

// Both the rounding unit for every block and the size of the smallest block; the "%d" text of any
// 32-bit int, at most 11 characters, fits in one unit.
constexpr int kBlockUnit = 24;
// Capacity the "%f" text of a double gets when it fits; larger values get what they need.
constexpr int kDoubleBlock = 128;

// Writable static storage, so Text() of a null string can return "" without allocating.
char g_empty_text[1] = {0};

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The "%f" text of value with trailing zeros and then a trailing point removed, in a new
// block. The block is sized to the text, so no value can overflow it.
char* FormatTrimmedDouble(double value, int* length, int* capacity) {
    // A first call with a null buffer only measures the text; the second call writes it into a
    // block of at least that size plus the NUL.
    int needed = std::snprintf(nullptr, 0, "%f", value);
    int size = needed + 1 <= kDoubleBlock ? kDoubleBlock : needed + 1;
    char* block = new char[size];
    std::snprintf(block, size, "%f", value);
    int n = needed;
    // Only text with a point is trimmed, so "inf" or "nan" are left alone. Zeros stop at the
    // point, so "100.000000" becomes "100." and then "100", and 2.5 gives "2.5".
    if (std::memchr(block, '.', n) != nullptr) {
        while (n > 0 && block[n - 1] == '0') n--;
        if (n > 0 && block[n - 1] == '.') n--;
    }
    block[n] = 0;
    *length = n;
    *capacity = size;
    return block;
}

}  // namespace

int String::RoundedCapacity(int bytes_with_nul) {
    // Examples: 5 text bytes need 6, which rounds to 24; 24 text bytes need 25, which rounds to
    // 48.
    return (bytes_with_nul + kBlockUnit - 1) / kBlockUnit * kBlockUnit;
}

String::String() = default;

String::String(const char* text, int length) { Assign(text, length); }

String::String(const String& other) { Assign(other.text_, other.length_); }

String::String(char* block, int length, int capacity) { Adopt(block, length, capacity); }

String::~String() { delete[] text_; }

const char* String::Assign(const char* text, int length) {
    // The empty case still makes sure a block exists, so the result is empty but not null.
    if (text == nullptr || length == 0) {
        if (text_ == nullptr) {
            text_ = new char[kBlockUnit];
            capacity_ = kBlockUnit;
        }
        length_ = 0;
        text_[0] = 0;
        return text_;
    }
    if (length < 0) length = static_cast<int>(std::strlen(text));
    if (capacity_ < length + 1) {
        // The source may lie inside the old block: copy before releasing it.
        int capacity = RoundedCapacity(length + 1);
        char* block = new char[capacity];
        std::memcpy(block, text, length);
        delete[] text_;
        text_ = block;
        capacity_ = capacity;
    } else {
        // memmove, because the source may overlap this string's own block when it fits in place.
        std::memmove(text_, text, length);
    }
    length_ = length;
    text_[length_] = 0;
    return text_;
}

void String::Adopt(char* block, int length, int capacity) {
    // A block equal to text_ is not freed here; the copy path frees it below, after copying out of
    // it.
    if (block != text_) delete[] text_;
    if (block != nullptr && length >= 0 && length < capacity) {
        text_ = block;
        capacity_ = capacity;
    } else {
        if (length < 0) length = 0;
        capacity_ = RoundedCapacity(length + 1);
        text_ = new char[capacity_];
        // When the block cannot hold its NUL (length >= capacity), its bytes are copied into a
        // properly rounded block and the given block is released.
        if (length > 0) std::memcpy(text_, block, length);
        delete[] block;
    }
    length_ = length;
    text_[length_] = 0;
}

void String::SetChar(char c) {
    // A null string or a block under two bytes cannot hold the character and its NUL, so it is
    // replaced by one unit.
    if (text_ == nullptr || capacity_ < 2) {
        delete[] text_;
        text_ = new char[kBlockUnit];
        capacity_ = kBlockUnit;
    }
    text_[0] = c;
    text_[1] = 0;
    length_ = 1;
}

String& String::operator=(const String& other) {
    if (other.text_ != nullptr && &other != this) Assign(other.text_, other.length_);
    return *this;
}

String& String::operator=(int value) {
    char* block = new char[kBlockUnit];
    int n = std::snprintf(block, kBlockUnit, "%d", value);
    // snprintf's count is at most 11 here, below kBlockUnit, so Adopt keeps this block as it is.
    Adopt(block, n, kBlockUnit);
    return *this;
}

String& String::operator=(double value) {
    int length = 0;
    int capacity = 0;
    char* block = FormatTrimmedDouble(value, &length, &capacity);
    Adopt(block, length, capacity);
    return *this;
}

char* String::Detach(int* length, int* capacity) {
    char* block = text_;
    // Either out pointer may be null. The caller now owns the block and must free it with
    // delete[].
    if (length != nullptr) *length = length_;
    if (capacity != nullptr) *capacity = capacity_;
    text_ = nullptr;
    capacity_ = 0;
    length_ = 0;
    return block;
}

void String::Reset() {
    delete[] text_;
    text_ = nullptr;
    capacity_ = 0;
    length_ = 0;
}

const char* String::Text() const { return text_ != nullptr ? text_ : g_empty_text; }

void String::Reserve(int needed) {
    // needed counts text bytes only; the check adds the byte for the NUL.
    if (text_ != nullptr && capacity_ >= needed + 1) return;
    int capacity = RoundedCapacity(needed + 1);
    char* block = new char[capacity];
    if (length_ > 0) std::memcpy(block, text_, length_);
    delete[] text_;
    text_ = block;
    capacity_ = capacity;
}

void String::Append(const char* text, int length) {
    // Appending to a null string becomes an Assign, so even an empty append gives the string a
    // block.
    if (text_ == nullptr) {
        Assign(text, length);
        return;
    }
    if (text == nullptr) return;
    if (length < 0) length = static_cast<int>(std::strlen(text));
    int total = length_ + length;
    if (capacity_ < total + 1) {
        int capacity = RoundedCapacity(total + 1);
        char* block = new char[capacity];
        std::memcpy(block, text_, length_);
        std::memcpy(block + length_, text, length);  // text may lie in the old block
        delete[] text_;
        text_ = block;
        capacity_ = capacity;
    } else {
        std::memmove(text_ + length_, text, length);
    }
    length_ = total;
    text_[length_] = 0;
}

// With no block, SetChar makes the first block; otherwise the character goes in place when there
// is room.
void String::Append(char c) {
    if (text_ == nullptr) {
        SetChar(c);
        return;
    }
    // Grows while one spare byte still remains. For example, with capacity 24 and length 22 the
    // block grows to 48.
    if (length_ + 2 >= capacity_) {
        int capacity = RoundedCapacity(capacity_ + 1);
        if (capacity < length_ + 2) capacity = RoundedCapacity(length_ + 2);
        char* block = new char[capacity];
        std::memcpy(block, text_, length_);
        delete[] text_;
        text_ = block;
        capacity_ = capacity;
    }
    text_[length_++] = c;
    text_[length_] = 0;
}

void String::Prepend(const char* text, int length) {
    if (text_ == nullptr) {
        Assign(text, length);
        return;
    }
    if (text == nullptr) return;
    if (length < 0) length = static_cast<int>(std::strlen(text));
    int total = length_ + length;
    // A new block is always built, because the new text goes in front. The capacity stays unless
    // the total plus NUL no longer fits.
    int capacity = total >= capacity_ ? RoundedCapacity(total + 1) : capacity_;
    char* block = new char[capacity];
    std::memcpy(block, text, length);
    std::memcpy(block + length, text_, length_);
    delete[] text_;
    text_ = block;
    capacity_ = capacity;
    length_ = total;
    text_[length_] = 0;
}

void String::Prepend(char c) {
    // Prepend measures this text, so a NUL character ends it at zero bytes.
    char text[2] = {c, 0};
    Prepend(text, -1);
}

String& String::operator+=(const String& other) {
    if (other.text_ != nullptr) Append(other.text_, other.length_);
    return *this;
}

String& String::operator+=(const char* text) {
    if (text != nullptr) Append(text, -1);
    return *this;
}

String& String::operator+=(char c) {
    Append(c);
    return *this;
}

String& String::operator+=(int value) {
    char digits[16];
    // Sixteen bytes hold any int in decimal with sign and NUL.
    int n = std::snprintf(digits, sizeof digits, "%d", value);
    Append(digits, n);
    return *this;
}

// end is exclusive and clamped to the length, so "hello".Substring(1, 3) gives "el" and
// Substring(1, 99) gives "ello".
String String::Substring(int start, int end) const {
    if (start >= length_) return String("", -1);
    int stop = end < length_ ? end : length_;
    if (stop <= start) return String("", -1);
    return String(text_ + start, stop - start);
}

String String::Left(int n) const {
    // Asking for the whole length or more gives a full copy; a null source then gives an empty
    // string with a block.
    if (n >= length_) return String(*this);
    if (n < 0) return String();
    return String(text_, n);
}

String String::From(int start) const {
    // A start at or past the length gives "", so From(Length()) is empty rather than reading the
    // terminator.
    if (start + 1 > length_) return String("", -1);
    return String(text_ + start, -1);
}

String String::After(int pos) const {
    if (pos + 1 > length_) return String("", -1);
    return String(text_ + pos + 1, -1);
}

String String::AfterFirst(const char* separator, int start) const {
    int p = Find(separator, start);
    if (p < 0) return String("", -1);
    return String(text_ + p + std::strlen(separator), -1);
}

String String::BeforeFirst(const char* separator) const {
    int p = Find(separator, 0);
    if (p < 0) return String(*this);
    return Left(p);
}

String String::FromFirst(const char* separator, int start) const {
    int p = Find(separator, start);
    if (p < 0) return String("", -1);
    return From(p);
}

String String::ToLowerCopy() const {
    String copy(*this);
    copy.ToLower();
    return copy;
}

String String::ToUpperCopy() const {
    String copy(*this);
    copy.ToUpper();
    return copy;
}

String String::PadLeft(int width, char c) const {
    String copy(*this);
    if (copy.length_ < width) {
        String pad;
        pad.Reserve(width - copy.length_);
        while (pad.length_ + copy.length_ < width) pad.Append(c);
        copy.Prepend(pad.text_, pad.length_);
    }
    return copy;
}

String String::PadRight(int width, char c) const {
    String copy(*this);
    while (copy.length_ < width) copy.Append(c);
    return copy;
}

int String::Find(const char* text, int start) const {
    if (text == nullptr || start < 0) return -1;
    int m = static_cast<int>(std::strlen(text));
    // An empty pattern is never found, so the callers here (Count, ReplaceAll, Split, the *First
    // helpers) treat it as absent.
    if (m == 0 || length_ == 0 || length_ < m || start >= length_) return -1;
    for (int s = start; s <= length_ - m; s++) {
        // Checks the first byte before the full memcmp, to skip most positions cheaply.
        if (text_[s] == text[0] && std::memcmp(text_ + s, text, m) == 0) return s;
    }
    return -1;
}

int String::Contains(const char* text, int start) const { return Find(text, start) >= 0 ? 1 : 0; }

int String::ContainsChar(char c, int start) const {
    if (start < 0 || start >= length_) return 0;
    return std::memchr(text_ + start, c, length_ - start) != nullptr ? 1 : 0;
}

int String::HasCharAt(char c, int pos) const {
    if (pos < 0 || pos > length_) return 0;
    return Text()[pos] == c ? 1 : 0;
}

int String::Count(const char* text) const {
    int count = 0;
    // The next search starts one byte after the last match, so matches may overlap: "aaa" holds
    // "aa" twice.
    for (int p = Find(text, 0); p >= 0; p = Find(text, p + 1)) count++;
    return count;
}

int String::TailEqualsNoCase(const char* text, int start) const {
    int n = static_cast<int>(std::strlen(text));
    // When this test passes, a start at or past the end can only mean start equals the length and
    // the text is empty, which counts as equal.
    if (length_ - start < n) return 0;
    if (start >= length_) return 1;
    // A tail longer than the text cannot be equal to it.
    if (length_ - start != n) return 0;
    for (int i = 0; i < n; i++) {
        if (UpperAscii(text_[start + i]) != UpperAscii(text[i])) return 0;
    }
    return 1;
}

void String::ReplaceAll(const char* find, const char* replacement) {
    // Matches do not overlap, and the search resumes after each replaced match, so inserted text
    // is never searched again. A null replacement deletes every match.
    int p = Find(find, 0);
    if (p < 0) return;
    int m = static_cast<int>(std::strlen(find));
    String result;
    int pos = 0;
    while (p >= 0) {
        result += Substring(pos, p);
        if (replacement != nullptr) result.Append(replacement, -1);
        pos = p + m;
        p = Find(find, pos);
    }
    result += From(pos);
    // The result is built apart from this string and then copied back, so the source bytes stay
    // intact during the scan.
    Assign(result.Text(), -1);
}

// Example: "a,b," split at "," with room for 5 stores "a", "b" and an empty third item, and
// returns 2.
int String::Split(String* items, int maxItems, const char* separator) const {
    int m = static_cast<int>(std::strlen(separator));
    // An empty separator stores the whole string as one item. A null string leaves items[0]
    // untouched but still returns 1.
    if (m == 0) {
        if (maxItems <= 0) return 0;
        if (text_ != nullptr) items[0] = *this;
        return 1;
    }
    if (maxItems <= 0) return 0;
    const char* text = Text();
    int pos = 0;
    for (int i = 0; i < maxItems; i++) {
        int p = Find(separator, pos);
        if (p < 0) {
            items[i].Assign(text + pos, length_ - pos);
            return length_ - pos > 0 ? i + 1 : i;
        }
        items[i].Assign(text + pos, p - pos);
        pos = p + m;
    }
    return maxItems;
}

void String::CollapseWhitespace() {
    if (text_ == nullptr) return;
    char* block = new char[capacity_];
    int out = 0;
    int i = 0;
    // The scan stops at an embedded NUL. Each run of whitespace keeps only its first byte, so "a
    // \t b" becomes "a b".
    while (i < length_ && text_[i] != 0) {
        char c = text_[i++];
        block[out++] = c;
        if (IsWhite(c)) {
            while (i < length_ && IsWhite(text_[i])) i++;
        }
    }
    block[out] = 0;
    delete[] text_;
    text_ = block;
    length_ = out;
}

void String::TrimLeft() {
    if (text_ == nullptr) return;
    int start = 0;
    while (start < length_ && IsWhite(text_[start])) start++;
    // The rest is measured: it ends at an embedded NUL.
    int n = start < length_ ? static_cast<int>(strnlen(text_ + start, length_ - start)) : 0;
    // The new block keeps the old capacity; the rest is shifted to its front.
    char* block = new char[capacity_];
    std::memcpy(block, text_ + start, n);
    block[n] = 0;
    delete[] text_;
    text_ = block;
    length_ = n;
}

void String::TrimRight() {
    if (text_ == nullptr) return;
    while (length_ > 0 && IsWhite(text_[length_ - 1])) length_--;
    text_[length_] = 0;
}

void String::Trim() {
    if (text_ == nullptr) return;
    TrimLeft();
    TrimRight();
}

void String::ToLower() {
    for (int i = 0; i < length_; i++) text_[i] = LowerAscii(text_[i]);
}

void String::ToUpper() {
    for (int i = 0; i < length_; i++) text_[i] = UpperAscii(text_[i]);
}

void String::SetQuoteEscaped() {
    if (text_ == nullptr) return;
    int quotes = 0;
    for (int i = 0; i < length_; i++) {
        // A quote directly after a backslash is treated as already escaped and is not counted.
        if (text_[i] == '\'' && (i == 0 || text_[i - 1] != '\\')) quotes++;
    }
    if (quotes == 0) return;
    String escaped;
    // Exactly one extra byte per counted quote, so no growth happens during the copy.
    escaped.Reserve(length_ + quotes);
    for (int i = 0; i < length_; i++) {
        if (text_[i] == '\'' && (i == 0 || text_[i - 1] != '\\')) escaped.Append('\\');
        escaped.Append(text_[i]);
    }
    Assign(escaped.text_, escaped.length_);
}

void String::Truncate(int n) {
    // The unsigned compare rejects a negative n along with any n at or past the length, in one
    // test.
    if (static_cast<unsigned>(n) < static_cast<unsigned>(length_)) length_ = n;
}

void String::Chop(int n) {
    // Shortens only when the result stays zero or more; a larger n leaves the length unchanged.
    if (length_ - n >= 0) length_ -= n;
}

String operator+(const String& left, const String& right) {
    String result(left);
    if (!right.IsNull()) result.Append(right.Text(), right.Length());
    return result;
}

String operator+(const String& left, const char* right) {
    String result(left);
    if (right != nullptr) result.Append(right, -1);
    return result;
}

String operator+(const char* left, const String& right) {
    String result(left, -1);
    result.Append(right.Text(), right.Length());
    return result;
}

String operator+(const String& left, char right) {
    String result(left);
    result.Append(right);
    return result;
}

String operator+(char left, const String& right) {
    String result("", -1);
    result.Append(left);
    result.Append(right.Text(), right.Length());
    return result;
}

String operator+(const String& left, int right) {
    String result(left);
    result += right;
    return result;
}

String operator+(const String& left, double right) {
    String result(left);
    String number;
    // Goes through operator=(double), so the appended number has no trailing zeros.
    number = right;
    result.Append(number.Text(), number.Length());
    return result;
}

namespace {

// Fold chooses lower-case or upper-case folding. Exactly n bytes are compared, with no stop at a
// NUL, and the first difference decides.
template <char (*Fold)(char)>
int CompareFolded(const char* a, const char* b, int n) {
    for (int i = 0; i < n; i++) {
        // Bytes are signed values here: bytes from 0x80 sort before ASCII on every platform.
        int d = static_cast<signed char>(Fold(a[i])) - static_cast<signed char>(Fold(b[i]));
        if (d < 0) return -1;
        if (d > 0) return 1;
    }
    return 0;
}

}  // namespace

int CompareNoCase(const char* a, const char* b, int n) {
    return CompareFolded<LowerAscii>(a, b, n);
}

int CompareNoCaseUpper(const char* a, const char* b, int n) {
    return CompareFolded<UpperAscii>(a, b, n);
}

bool EqualsNoCase(const char* text, int length, const char* word) {
    // The length check comes first, so the compare never reads past the end of word.
    return length == static_cast<int>(std::strlen(word)) && CompareNoCase(text, word, length) == 0;
}

char* DuplicateText(const char* text) {
    if (text == nullptr) return nullptr;
    size_t n = std::strlen(text);
    char* copy = new char[n + 1];
    // Copies the terminator along with the text.
    std::memcpy(copy, text, n + 1);
    return copy;
}
