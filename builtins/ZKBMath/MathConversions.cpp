// ZKBMath's conversions: text to a saturated 32-bit integer, a double to text with a number of
// decimals, and the flushing of tiny values to zero.
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "builtins/BuiltinGuard.h"
#include "builtins/ZKBMath/MathBuiltins.h"
#include "core/String.h"

namespace {

struct SpecialWord {
    const char* text;
    int length;
    int32_t value;
};

constexpr SpecialWord kSpecialWords[] = {
    {"NAN", 3, INT32_MIN},       {"-NAN", 4, INT32_MIN}, {"-INF", 4, INT32_MIN},
    {"-INFINITY", 9, INT32_MIN}, {"INF", 3, INT32_MAX},  {"INFINITY", 8, INT32_MAX},
};

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// strtod without hexadecimal input: a number written "0x..." reads as its leading 0, so that
// the hexadecimal rule below decides about it, whatever the C library's strtod accepts.
double ReadDecimal(const char* text, const char** end) {
    const char* p = text;
    while (IsSpace(*p)) p++;
    const char* digits = (*p == '+' || *p == '-') ? p + 1 : p;
    if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        *end = digits + 1;
        return *p == '-' ? -0.0 : 0.0;
    }
    char* stop = nullptr;
    double value = std::strtod(text, &stop);
    *end = stop;
    return value;
}

// The value of a number text (NUL-terminated, length bytes) as a double before saturation.
double ReadNumber(const char* text, int length) {
    const char* end = nullptr;
    double value = ReadDecimal(text, &end);
    if (end == text + length) return value;
    if (length > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && IsHexDigit(text[2])) {
        char* stop = nullptr;
        long long hex = std::strtoll(text, &stop, 16);
        return stop == text + length ? static_cast<double>(hex) : 0.0;
    }
    return value;
}

// The number text as a 32-bit integer: the special words for NaN and the infinities, then the
// decimal reading (or a whole hexadecimal "0x" text), saturated at the 32-bit range and
// truncated toward zero. A NaN that strtod reads ("+nan") gives the same as the word "NAN".
int32_t TextToSaturatedInteger(const char* text, int length) {
    for (const SpecialWord& word : kSpecialWords) {
        if (word.length == length && CompareNoCase(word.text, text, length) == 0) return word.value;
    }
    double value = ReadNumber(text, length);
    if (std::isnan(value)) return INT32_MIN;
    if (value > 2147483647.0) return INT32_MAX;
    if (value < -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// The most decimals rnd prints (README: "Limits of the general builtins").
constexpr int kRoundPrecisionLimit = 1100;

// 10^exponent for exponent >= 0, by repeated squaring.
double PowerOfTen(int64_t exponent) {
    double result = 1.0;
    double base = 10.0;
    while (exponent > 0) {
        if (exponent & 1) result *= base;
        base *= base;
        exponent >>= 1;
    }
    return result;
}

}  // namespace

ZIRK_EXPORT ZIRK_GUARDED_ENTRY(bi_int, FailWithZero) {
    int length = 0;
    const char* text = zkVariable_Value(zkVariableHash_Index(parameters, 0), &length);
    zkVariable_SetValue_Integer(result, TextToSaturatedInteger(text, length));
}

ZIRK_EXPORT ZIRK_GUARDED_ENTRY(bi_rnd, FailWithZero) {
    double value = zkVariable_Value_Double(zkVariableHash_Index(parameters, 0));
    int precision = zkVariable_Value_Integer(zkVariableHash_Index(parameters, 1));
    if (precision < 0) precision = 0;
    // No double has more than 1074 digits after the point; beyond them only zeros would follow,
    // one byte each, so a larger precision is taken as the limit.
    if (precision > kRoundPrecisionLimit) precision = kRoundPrecisionLimit;
    // A double prints at most 309 digits before the point; then sign, point, decimals, NUL.
    int64_t size = int64_t{309} + 2 + precision + 1;
    char* block = size <= INT_MAX
                      ? static_cast<char*>(zkProgram_Allocate(program, static_cast<size_t>(size)))
                      : nullptr;
    int length =
        block ? std::snprintf(block, static_cast<size_t>(size), "%.*f", precision, value) : -1;
    if (length < 0 || length >= size) {
        // Only a precision near the integer range gets here: no block or no printable text.
        if (block) zkProgram_Free(program, block);
        zkVariable_SetValue(result, "", 0);
        return;
    }
    zkVariable_SetValue_Nocopy(result, block, length, static_cast<int>(size));
}

ZIRK_EXPORT ZIRK_GUARDED_ENTRY(bi_zirk_ieee754_normalize, FailWithZero) {
    int64_t exponent = int64_t{zkVariable_Value_Integer(zkVariableHash_Index(parameters, 0))} + 1;
    double value = zkVariable_Value_Double(zkVariableHash_Index(parameters, 1));
    double threshold = exponent >= 0 ? 1.0 / PowerOfTen(exponent) : PowerOfTen(-exponent);
    zkVariable_SetValue_Double(result, (value <= -threshold || value >= threshold) ? value : 0.0);
}
