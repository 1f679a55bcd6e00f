/*
 * Converts among 32-bit integers, doubles, libmpdec decimals and text. Text producers build their
 * result in a local buffer or a library string and copy it into an array-new block. Parsers accept
 * a text only when it is consumed whole, and fall back to reading a whole "0x" integer when the
 * main parser rejects it. Conversions between doubles and decimals pass through the shortest or
 * fixed-point text forms rather than binary arithmetic. Each libmpdec status word is local and
 * discarded, except where a syntax error decides the hex fallback.
 */
#include "core/NumberConversion.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "core/DecimalContext.h"
#include "core/String.h"

namespace {

constexpr int kDigitsBuffer = 512;  // holds the positional text of every double
// The decpt value DoubleToDigits reports for NaN and infinities.
constexpr int kSpecialDecpt = 9999;
constexpr int kStackTextLimit = 105;  // parser copies up to this size stay on the stack
// Used to saturate decimal-to-int results symmetrically, so the negative limit is -2147483647
// rather than INT_MIN.
constexpr int kIntMaxMagnitude = 2147483647;

// Copies n bytes and a NUL into a new block of capacity bytes, so capacity must exceed n; either
// out-pointer may be null.
char* NewText(const char* text, int n, int capacity, int* length, int* capacity_out) {
    char* block = new char[capacity];
    std::memcpy(block, text, n);
    block[n] = 0;
    if (length != nullptr) *length = n;
    if (capacity_out != nullptr) *capacity_out = capacity;
    return block;
}

void SetError(int* error, int value) {
    if (error != nullptr) *error = value;
}

// Throws on allocation failure instead of returning null, so no caller checks the result.
mpd_t* NewDecimal() {
    mpd_t* decimal = mpd_qnew();
    if (decimal == nullptr) throw std::bad_alloc();
    return decimal;
}

void SetZero(mpd_t* decimal) {
    uint32_t status = 0;
    mpd_qset_i32(decimal, 0, DecimalContext(), &status);
}

// A NUL-terminated view of (text, length): the caller's own bytes when a NUL already follows
// them inside its block of size bytes, else a copy.
class TerminatedText {
   public:
    // The size > length test keeps the read of text[length] inside the caller's block. A copy of
    // up to 104 bytes plus its NUL goes to the member array, and a longer one goes to the heap.
    // Get's pointer is valid only while this object lives.
    TerminatedText(const char* text, int length, int size) {
        if (size > length && text[length] == 0) {
            text_ = text;
            return;
        }
        char* copy =
            length < kStackTextLimit ? local_ : (heap_.reset(new char[length + 1]), heap_.get());
        std::memcpy(copy, text, length);
        copy[length] = 0;
        text_ = copy;
    }
    const char* Get() const { return text_; }

   private:
    const char* text_;
    char local_[kStackTextLimit];
    std::unique_ptr<char[]> heap_;
};

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// At least one hex digit must follow the prefix, so "0x" alone is not hexadecimal.
bool StartsHex(const char* text, int length) {
    return length > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
           IsHexDigit(text[2]);
}

// The whole terminated text as a base-16 64-bit integer ("0x" prefix included).
bool ReadHex64(const char* text, int length, uint64_t* value) {
    // strtoull stops at the first non-hex byte, so comparing end with text + length rejects
    // trailing bytes such as "0x1Fg".
    if (!StartsHex(text, length)) return false;
    char* end = nullptr;
    errno = 0;
    *value = std::strtoull(text, &end, 16);
    return end == text + length;
}

// The special words, recognised by their length only.
bool SpecialWord(const char* text, int length, double* value) {
    const double inf = HUGE_VAL;
    const double nan = std::nan("");
    // There is no '+' form, and "-NaN" gets its sign bit set through copysign.
    switch (length) {
        case 3:
            if (EqualsNoCase(text, 3, "NAN")) return *value = nan, true;
            if (EqualsNoCase(text, 3, "INF")) return *value = inf, true;
            return false;
        case 4:
            if (EqualsNoCase(text, 4, "-NAN")) return *value = std::copysign(nan, -1.0), true;
            if (EqualsNoCase(text, 4, "-INF")) return *value = -inf, true;
            return false;
        case 8:
            if (EqualsNoCase(text, 8, "INFINITY")) return *value = inf, true;
            return false;
        case 9:
            if (EqualsNoCase(text, 9, "-INFINITY")) return *value = -inf, true;
            return false;
        default:
            return false;
    }
}

}  // namespace

char* DoubleToText(double value, int* length, int* capacity) {
    char buffer[kDigitsBuffer] = {};
    int decpt = 0;
    int sign = 0;
    // Mode 1 asks for the shortest round-tripping digits laid out without an exponent.
    int n = DoubleToDigits(buffer, kDigitsBuffer, value, 1, 0, &decpt, &sign);
    if (decpt == kSpecialDecpt) {
        // A NaN is "NaN" whatever its sign bit.
        const char* text = std::isnan(value) ? "NaN" : (sign ? "-Infinity" : "Infinity");
        int text_length = static_cast<int>(std::strlen(text));
        return NewText(text, text_length, text_length + 1, length, capacity);
    }
    int end = n;
    while (end - decpt > 2 && buffer[end - 1] == '0') end--;
    // The sign comes from *sign rather than the buffer: a '-' the buffer wrote is skipped, and one
    // is added whenever the sign bit is set, which is how -0.0 becomes "-0".
    int start = buffer[0] == '-' ? 1 : 0;
    // Two bytes beyond n: one for the NUL and one for a '-' the buffer did not hold.
    char* block = new char[n + 2];
    int out = 0;
    if (sign) block[out++] = '-';
    std::memcpy(block + out, buffer + start, end - start);
    out += end - start;
    block[out] = 0;
    if (length != nullptr) *length = out;
    if (capacity != nullptr) *capacity = n + 2;
    return block;
}

char* IntToText(int value, int* length, int* capacity) {
    char digits[12];
    int n = 0;
    // Negating in unsigned arithmetic keeps INT_MIN representable: -2147483648 gives magnitude
    // 2147483648, whose ten digits plus '-' fit in 12 bytes.
    uint32_t magnitude =
        value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    // Digits come out least significant first and are reversed below; the do-loop yields "0" for
    // zero.
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) digits[n++] = '-';
    char text[12];
    for (int i = 0; i < n; i++) text[i] = digits[n - 1 - i];
    return NewText(text, n, n + 1, length, capacity);
}

char* DecimalToText(const mpd_t* decimal, int* length, int* capacity) {
    uint32_t status = 0;
    mpd_t* reduced = NewDecimal();
    // Reducing first strips trailing zeros, so the fixed-point format prints "1.5" for 1.50; the
    // status flags are not inspected.
    mpd_qreduce(reduced, decimal, DecimalContext(), &status);
    char* text = mpd_qformat(reduced, "f", DecimalContext(), &status);
    mpd_del(reduced);
    if (text == nullptr) throw std::bad_alloc();
    int n = static_cast<int>(std::strlen(text));
    // The library's string is copied into an array-new block, so the caller can free it with
    // delete[], and is then released with mpd_free.
    char* block = NewText(text, n, n + 1, length, capacity);
    mpd_free(text);
    return block;
}

int TextToInt(const char* text, int length, int* error) {
    SetError(error, 0);
    if (text == nullptr) {
        SetError(error, 1);
        return 0;
    }
    if (length < 0) length = static_cast<int>(std::strlen(text));
    // A leading '-' skips the first-digit and hex-prefix checks; a positive text must start with a
    // digit, so "+5", " 5" and empty text are errors.
    bool negative = length > 0 && text[0] == '-';
    int start = negative ? 1 : 0;
    uint32_t base = 10;
    if (!negative) {
        if (length == 0 || text[0] < '0' || text[0] > '9') {
            SetError(error, 1);
            return 0;
        }
        if (StartsHex(text, length)) {
            base = 16;
            start = 2;
        }
    }
    uint32_t value = 0;
    // Digits are summed right to left, with the weight multiplied by the base at each step. A
    // negative number's weight starts at 0xFFFFFFFF, which is minus one modulo 2^32, so the sum is
    // built negative directly. For "-12": 2 times -1 gives -2, the weight becomes -10, and adding
    // 1 times -10 gives -12.
    uint32_t weight = negative ? 0xFFFFFFFFu : 1u;
    for (int i = length - 1; i >= start; i--) {
        char c = text[i];
        uint32_t digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<uint32_t>(c - '0');
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = static_cast<uint32_t>(c - 'a' + 10);
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = static_cast<uint32_t>(c - 'A' + 10);
        } else {
            SetError(error, 1);
            return 0;
        }
        value += digit * weight;
        weight *= base;
    }
    return static_cast<int32_t>(value);
}

double TextToDouble(const char* text, int length, int size, int* error) {
    SetError(error, 0);
    if (text == nullptr) {
        SetError(error, 1);
        return 0;
    }
    double special = 0;
    // The special words are matched only when a length is given; with -1 the text goes straight to
    // measuring and strtod.
    if (length >= 0 && SpecialWord(text, length, &special)) return special;
    if (length < 0) {
        length = static_cast<int>(std::strlen(text));
        size = length + 1;
    }
    // strtod needs a terminated string, so a text not followed by a NUL inside size bytes is
    // copied.
    TerminatedText terminated(text, length, size);
    const char* p = terminated.Get();
    char* end = nullptr;
    errno = 0;
    double value = std::strtod(p, &end);
    // The parse counts only when strtod consumed at least one byte and stopped exactly at the end,
    // which rejects empty text and trailing bytes. Only an infinite result with ERANGE is flagged,
    // so underflow returns its value without error.
    if (end != p && end == p + length) {
        if (std::isinf(value) && errno == ERANGE) SetError(error, 1);
        return value;
    }
    uint64_t hex = 0;
    // Any text strtod did not consume whole is retried as a whole "0x" integer before it counts as
    // an error.
    if (ReadHex64(p, length, &hex)) return static_cast<double>(hex);
    SetError(error, 1);
    return 0;
}

mpd_t* TextToDecimal(mpd_t* decimal, const char* text, int length, int size, int* error) {
    SetError(error, 0);
    if (decimal == nullptr) decimal = NewDecimal();
    if (text == nullptr) {
        SetZero(decimal);
        SetError(error, 1);
        return decimal;
    }
    if (length < 0) {
        length = static_cast<int>(std::strlen(text));
        size = length + 1;
    } else if (std::memchr(text, 0, length) != nullptr) {
        SetZero(decimal);
        SetError(error, 1);
        return decimal;
    }
    if (length == 0) {
        SetZero(decimal);
        return decimal;
    }
    TerminatedText terminated(text, length, size);
    uint32_t status = 0;
    mpd_qset_string(decimal, terminated.Get(), DecimalContext(), &status);
    // Only a syntax error leads to the hex retry; other status bits, such as rounding to the
    // context's precision, are ignored. A failed parse leaves zero in the decimal.
    if (status & MPD_Conversion_syntax) {
        uint64_t hex = 0;
        if (ReadHex64(terminated.Get(), length, &hex)) {
            status = 0;
            mpd_qset_i64(decimal, static_cast<int64_t>(hex), DecimalContext(), &status);
        } else {
            SetZero(decimal);
            SetError(error, 1);
        }
    }
    return decimal;
}

mpd_t* DecimalFromInt(mpd_t* decimal, int value) {
    if (decimal == nullptr) decimal = NewDecimal();
    uint32_t status = 0;
    mpd_qset_i32(decimal, value, DecimalContext(), &status);
    return decimal;
}

mpd_t* DecimalFromDouble(mpd_t* decimal, double value) {
    // NaN and infinities are set through their words; only finite values need the digit text.
    if (std::isnan(value)) return TextToDecimal(decimal, "NaN", -1, 0, nullptr);
    if (std::isinf(value)) {
        return TextToDecimal(decimal, value < 0 ? "-Infinity" : "Infinity", -1, 0, nullptr);
    }
    int length = 0;
    int capacity = 0;
    // Going through the shortest text gives the decimal the digits a reader sees, so 0.1 becomes
    // exactly 0.1. The block ends in a NUL and its capacity exceeds its length, so TextToDecimal
    // reads it in place.
    std::unique_ptr<char[]> text(DoubleToText(value, &length, &capacity));
    return TextToDecimal(decimal, text.get(), length, capacity, nullptr);
}

mpd_t* DecimalCopy(mpd_t* decimal, const mpd_t* source) {
    if (decimal == nullptr) decimal = NewDecimal();
    uint32_t status = 0;
    mpd_qcopy(decimal, source, &status);
    return decimal;
}

int DecimalToInt(const mpd_t* decimal) {
    // NaN has no integer value and maps to 0.
    if (mpd_isnan(decimal)) return 0;
    if (mpd_isinfinite(decimal))
        return mpd_isnegative(decimal) ? -kIntMaxMagnitude : kIntMaxMagnitude;
    uint32_t status = 0;
    int32_t value = mpd_qget_i32(decimal, &status);
    // A value that does not convert exactly, such as a fraction, is truncated toward zero and
    // tried again. So 3.7 gives 3, -3.7 gives -3, and 1E+10 still fails and saturates to
    // 2147483647.
    if (status == 0) return value;
    mpd_t* truncated = NewDecimal();
    status = 0;
    mpd_qtrunc(truncated, decimal, DecimalContext(), &status);
    status = 0;
    value = mpd_qget_i32(truncated, &status);
    if (status != 0) value = mpd_isnegative(truncated) ? -kIntMaxMagnitude : kIntMaxMagnitude;
    mpd_del(truncated);
    return value;
}

double DecimalToDouble(const mpd_t* decimal) {
    // Explicit lengths and sizes let SpecialWord recognise these words before strtod runs.
    if (mpd_isnan(decimal)) return TextToDouble("NaN", 3, 4, nullptr);
    if (mpd_isinfinite(decimal)) {
        return mpd_isnegative(decimal) ? TextToDouble("-Infinity", 9, 10, nullptr)
                                       : TextToDouble("Infinity", 8, 9, nullptr);
    }
    int length = 0;
    int capacity = 0;
    // A finite decimal goes through its fixed-point text and strtod, giving the double nearest the
    // printed digits.
    std::unique_ptr<char[]> text(DecimalToText(decimal, &length, &capacity));
    return TextToDouble(text.get(), length, capacity, nullptr);
}

void DecimalDigits(const mpd_t* decimal, int* precision, int* scale) {
    int p = 0;
    int s = 0;
    if (!mpd_isspecial(decimal)) {
        mpd_t* reduced = NewDecimal();
        uint32_t status = 0;
        mpd_qreduce(reduced, decimal, DecimalContext(), &status);
        int e = static_cast<int>(reduced->exp);
        int n = static_cast<int>(reduced->digits);
        mpd_del(reduced);
        // After reduction, digits counts the coefficient and exp places the point. 123.45 is 12345
        // with exponent -2, giving precision 5 and scale 2. 0.05 is 5 with exponent -2, giving
        // precision max(1, 2) = 2 and scale 2. 1E+2 is 1 with exponent 2, giving precision 3 and
        // scale 0.
        if (e < 0) {
            p = n > -e ? n : -e;
            s = -e;
        } else {
            p = n + e;
        }
    }
    if (precision != nullptr) *precision = p;
    if (scale != nullptr) *scale = s;
}
