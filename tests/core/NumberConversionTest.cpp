/*
 * Tests the conversions between doubles, ints, decimal numbers (libmpdec mpd_t) and text. Each
 * text converter returns a new[] block together with its length, and the caller frees it with
 * delete[]; TextOf performs that hand-over. DoubleToText is checked for positional output without
 * exponents and for exact round trips through TextToDouble. Mode 0 of DoubleToDigits is checked
 * against the shortest digits from std::to_chars. The decimal helpers parse under DecimalContext,
 * and DecimalText prints the reduced form.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>

#include "core/DecimalContext.h"
#include "core/NumberConversion.h"

namespace {

// Copies exactly length bytes, so embedded NULs survive, and then frees the block the converter
// allocated.
std::string TextOf(char* block, int length) {
    std::string text(block, length);
    delete[] block;
    return text;
}

// Also checks that the block is NUL-terminated at the reported length, and hands back the capacity
// when asked.
std::string DoubleText(double value, int* capacity = nullptr) {
    int length = -1;
    int cap = -1;
    char* block = DoubleToText(value, &length, &cap);
    EXPECT_EQ(block[length], '\0');
    if (capacity != nullptr) *capacity = cap;
    return TextOf(block, length);
}

using DecimalPtr = std::unique_ptr<mpd_t, decltype(&mpd_del)>;

// The parse status is ignored. The unique_ptr frees the number with mpd_del.
DecimalPtr Decimal(const char* text) {
    uint32_t status = 0;
    mpd_t* d = mpd_qnew();
    mpd_qset_string(d, text, DecimalContext(), &status);
    return DecimalPtr(d, mpd_del);
}

std::string DecimalText(const mpd_t* d) {
    int length = -1;
    char* block = DecimalToText(d, &length, nullptr);
    return TextOf(block, length);
}

// Doubles are always written positionally. 1e21 comes out as 22 digits and 5e-324 as "0." followed
// by 323 zeros and a 5. 1e23 gives 17 significant digits, because the text rejects the tie at the
// end of the rounding interval that mode 0 accepts. The sign of NaN is not written.
TEST(DoubleToText, Forms) {
    struct Case {
        double value;
        std::string text;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {0.0, "0"},
        {-0.0, "-0"},
        {100.0, "100"},
        {0.1, "0.1"},
        {0.05, "0.05"},
        {-2.25, "-2.25"},
        {1.5, "1.5"},
        {-0.25, "-0.25"},
        {1e-7, "0.0000001"},
        {1e15, "1000000000000000"},
        {-1e15, "-1000000000000000"},
        {-123.0, "-123"},
        {1e21, "1" + std::string(21, '0')},
        {1e23, "99999999999999990000000"},
        {9007199254740992.0, "9007199254740992"},
        {5e-324, "0." + std::string(323, '0') + "5"},
        {0.3, "0.3"},
        {2.0 / 3.0, "0.6666666666666666"},
        {123456.789, "123456.789"},
        {1.7976931348623157e308, "17976931348623157" + std::string(292, '0')},
        {inf, "Infinity"},
        {-inf, "-Infinity"},
        {std::nan(""), "NaN"},
        {-std::nan(""), "NaN"},
    };
    for (const Case& c : cases) EXPECT_EQ(DoubleText(c.value), c.text) << c.text;

    // The capacity depends on the text: "-2.25" has 5 bytes and capacity 7, while "-Infinity" has
    // 9 bytes and capacity 10.
    int capacity = 0;
    DoubleText(-2.25, &capacity);
    EXPECT_EQ(capacity, 7);  // written length + 2
    DoubleText(-inf, &capacity);
    EXPECT_EQ(capacity, 10);
}

// The digits of a positional text, without sign, point and zeros around them.
std::string SignificantDigits(const std::string& text) {
    std::string digits;
    for (char c : text) {
        if (c >= '0' && c <= '9') digits += c;
    }
    // Strips leading zeros and then trailing ones, so "0.0500" becomes "00500" and then "5". An
    // all-zero text becomes empty, since npos + 1 wraps to 0.
    digits.erase(0, digits.find_first_not_of('0'));
    digits.erase(digits.find_last_not_of('0') + 1);
    return digits;
}

// Checks that the text of a finite double reads back as the same bits, and that mode 0 gives
// the shortest digits, as std::to_chars does. Returns whether mode 1 needed more digits
// (only at the ends of the rounding interval).
bool CheckRoundTrip(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    std::string text = DoubleText(value);
    // No exponent form may appear.
    EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << text;
    int error = -1;
    // The size equals the length, so the converter copies and terminates the text itself. An error
    // of 0 means the whole text was read.
    double back = TextToDouble(text.data(), static_cast<int>(text.size()),
                               static_cast<int>(text.size()), &error);
    EXPECT_EQ(error, 0) << text;
    uint64_t back_bits;
    std::memcpy(&back_bits, &back, sizeof back);
    EXPECT_EQ(back_bits, bits) << text;

    // std::to_chars without a precision gives the shortest digits that round-trip. The mantissa
    // before 'e' is reduced to its significant digits to serve as the reference.
    char shortest[64];
    auto result = std::to_chars(shortest, shortest + sizeof shortest, std::fabs(value),
                                std::chars_format::scientific);
    std::string scientific(shortest, result.ptr);
    std::string reference = SignificantDigits(scientific.substr(0, scientific.find('e')));
    char buffer[512];
    int decpt = 0;
    int sign = 0;
    // Mode 0 with no digit count asks for the shortest digits. The n > 0 guard keeps a failed call
    // from building a string with a negative length.
    int n = DoubleToDigits(buffer, sizeof buffer, value, 0, 0, &decpt, &sign);
    EXPECT_GT(n, 0);
    EXPECT_EQ(SignificantDigits(std::string(buffer, n > 0 ? n : 0)), reference) << text;
    // true means the DoubleText output differs from the shortest digits.
    return SignificantDigits(text) != reference;
}

TEST(DoubleToText, RandomDoublesRoundTrip) {
    // A fixed seed makes every run draw the same values.
    std::mt19937_64 random(2024);
    int longer_than_shortest = 0;
    for (int i = 0; i < 20000; i++) {
        uint64_t bits = random();
        // For a quarter of the draws, the sign and fraction bits are kept and the exponent field
        // is ANDed with a value from 1000 to 1079. This keeps these biased exponents at or below
        // that value instead of spread over the whole range.
        if (i % 4 == 0) bits &= 0x800FFFFFFFFFFFFFull | (uint64_t{random() % 80 + 1000} << 52);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        // An all-ones exponent gives infinity or NaN, which have no digits to round-trip.
        if (!std::isfinite(value)) continue;
        if (CheckRoundTrip(value)) longer_than_shortest++;
        // Stops at the first failing value so one fault does not flood the log.
        if (HasFailure()) return;
    }
    // Fewer than 100 of the 20000 values may need more digits than the shortest form.
    EXPECT_LT(longer_than_shortest, 100);
}

TEST(DoubleToText, PowersOfTwoAndNeighbours) {
    // At powers of two the gap below the value is half the gap above it.
    for (int e = -1074; e <= 1023; e++) {
        double power = std::ldexp(1.0, e);
        CheckRoundTrip(power);
        CheckRoundTrip(std::nextafter(power, 0.0));
        CheckRoundTrip(-std::nextafter(power, HUGE_VAL));
        if (HasFailure()) return;
    }
    CheckRoundTrip(std::numeric_limits<double>::max());
    CheckRoundTrip(std::numeric_limits<double>::min());
}

TEST(DoubleToDigits, BufferSizeAndModes) {
    char buffer[64];
    int decpt = 0;
    int sign = 0;
    // The size counts the terminating NUL. "123.5" needs 6 bytes, so size 4 fails with -1 and size
    // 6 writes 5 characters.
    EXPECT_EQ(DoubleToDigits(buffer, 4, 123.5, 1, 0, &decpt, &sign), -1);
    EXPECT_EQ(DoubleToDigits(buffer, 6, 123.5, 1, 0, &decpt, &sign), 5);
    EXPECT_STREQ(buffer, "123.5");
    EXPECT_EQ(decpt, 3);
    // Even "0" needs 2 bytes with its NUL.
    EXPECT_EQ(DoubleToDigits(buffer, 1, 0.0, 1, 0, &decpt, &sign), -1);
    EXPECT_EQ(DoubleToDigits(buffer, 2, -0.0, 1, 0, &decpt, &sign), 1);
    EXPECT_EQ(sign, 1);
    EXPECT_EQ(decpt, 1);
    // NaN writes 3 characters and reports decpt 9999.
    EXPECT_EQ(DoubleToDigits(buffer, 4, std::nan(""), 1, 0, &decpt, &sign), 3);
    EXPECT_EQ(decpt, 9999);
    // Infinity fails with an 8-byte buffer.
    EXPECT_EQ(DoubleToDigits(buffer, 8, HUGE_VAL, 1, 0, &decpt, &sign), -1);
    EXPECT_EQ(DoubleToDigits(buffer, sizeof buffer, -0.5, 1, 0, &decpt, &sign), 4);
    EXPECT_STREQ(buffer, "-0.5");
    EXPECT_EQ(decpt, 2);  // the offset of the point in the written text
    EXPECT_EQ(DoubleToDigits(buffer, sizeof buffer, -42.0, 1, 0, &decpt, &sign), 2);
    EXPECT_STREQ(buffer, "42");  // small integers are written without a sign
    // Mode 0 accepts the tie at the end of the interval; mode 1 does not.
    EXPECT_EQ(DoubleToDigits(buffer, sizeof buffer, 1e23, 0, 0, &decpt, &sign), 24);
    EXPECT_EQ(std::string(buffer), "1" + std::string(23, '0'));

    struct Case {
        double value;
        int mode;
        int ndigits;
        const char* digits;
        int decpt;
    };
    // Mode 2 counts significant digits and mode 3 counts digits after the point. Trailing zeros
    // are dropped: 9.99 to 2 digits becomes "1" with decpt 2, that is 10, and 1.5 to 5 digits
    // stays "15". Ties go to even, so 2.5 gives "2" and 3.5 gives "4". A value that rounds to
    // nothing gives "" with decpt 0. 0.001234 to 4 places gives "12" with decpt -2, that is
    // 0.0012.
    const Case cases[] = {
        {3.14159, 2, 3, "314", 1},
        {3.14159, 3, 2, "314", 1},
        {2.5, 2, 1, "2", 1},
        {3.5, 2, 1, "4", 1},
        {0.4, 3, 0, "", 0},
        {0.6, 3, 0, "1", 1},
        {1234.0, 2, 2, "12", 4},
        {9.99, 2, 2, "1", 2},
        {1.5, 2, 5, "15", 1},
        {0.001234, 3, 4, "12", -2},
        {3.14159, 4, 10, "314159", 1},
    };
    for (const Case& c : cases) {
        int n = DoubleToDigits(buffer, sizeof buffer, c.value, c.mode, c.ndigits, &decpt, &sign);
        EXPECT_EQ(std::string(buffer, n), c.digits) << c.value << " mode " << c.mode;
        EXPECT_EQ(decpt, c.decpt) << c.value << " mode " << c.mode;
    }
}

TEST(IntToText, Values) {
    struct Case {
        int value;
        const char* text;
    };
    const Case cases[] = {{0, "0"},
                          {-1, "-1"},
                          {2147483647, "2147483647"},
                          {-2147483647 - 1, "-2147483648"},
                          {1000, "1000"}};
    // The capacity is always one more than the length, room for the NUL. INT_MIN is written in
    // full.
    for (const Case& c : cases) {
        int length = 0;
        int capacity = 0;
        char* block = IntToText(c.value, &length, &capacity);
        EXPECT_EQ(capacity, length + 1);
        EXPECT_EQ(TextOf(block, length), c.text);
    }
}

// Length -1 means the text is measured. Decimal or 0x/0X hex are accepted. Leading space, '+', a
// trailing character and negative hex all set error 1, while a lone "-" gives 0 with no error.
// Values wrap modulo 2^32: 4294967297 reads as 1, 2147483648 as INT_MIN and 0xFFFFFFFF as -1.
TEST(TextToInt, Values) {
    struct Case {
        const char* text;
        int value;
        int error;
    };
    const Case cases[] = {
        {"42", 42, 0},
        {"-42", -42, 0},
        {"0x1F", 31, 0},
        {"0X1f", 31, 0},
        {"0x", 0, 1},
        {"0xG", 0, 1},
        {"0x1G", 0, 1},
        {"-", 0, 0},
        {"", 0, 1},
        {" 1", 0, 1},
        {"+1", 0, 1},
        {"12a", 0, 1},
        {"-0x10", 0, 1},
        {"4294967297", 1, 0},
        {"4294967296", 0, 0},
        {"2147483648", -2147483647 - 1, 0},
        {"0xFFFFFFFF", -1, 0},
        {"007", 7, 0},
    };
    for (const Case& c : cases) {
        int error = -1;
        EXPECT_EQ(TextToInt(c.text, -1, &error), c.value) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    // Only the first 2 characters are read, and a null error pointer is accepted.
    EXPECT_EQ(TextToInt("123", 2, nullptr), 12);
}

// Leading whitespace is allowed but trailing whitespace sets the error. Overflow gives a signed
// infinity with error 1, while underflow gives 0 with no error. Hex "0x10" reads as 16. "inf" and
// "infinity" are accepted in any case. A length of 4 on "1.25xyz" reads only "1.25".
TEST(TextToDouble, Values) {
    struct Case {
        const char* text;
        int length;
        double value;
        int error;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"1.5", -1, 1.5, 0},       {" 1.5", -1, 1.5, 0},    {"1.5 ", -1, 0, 1},
        {"1e999", -1, inf, 1},     {"-1e999", -1, -inf, 1}, {"1e-999", -1, 0, 0},
        {"0x10", -1, 16, 0},       {"abc", -1, 0, 1},       {"", -1, 0, 1},
        {"inf", 3, inf, 0},        {"-inf", 4, -inf, 0},    {"INFINITY", 8, inf, 0},
        {"-Infinity", 9, -inf, 0}, {"1.25xyz", 4, 1.25, 0},
    };
    for (const Case& c : cases) {
        int error = -1;
        int length = c.length < 0 ? static_cast<int>(std::strlen(c.text)) : c.length;
        // size = length: the text is copied and terminated.
        double value = TextToDouble(c.text, c.length, length, &error);
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    int error = -1;
    EXPECT_TRUE(std::isnan(TextToDouble("nan", 3, 3, &error)));
    EXPECT_EQ(error, 0);
    double negative_nan = TextToDouble("-NaN", 4, 4, &error);
    EXPECT_TRUE(std::isnan(negative_nan));
    EXPECT_TRUE(std::signbit(negative_nan));
    // Long texts are copied to the heap.
    std::string long_text = "1." + std::string(200, '5');
    // A size of 0 with a 202-character text still parses the whole text.
    EXPECT_DOUBLE_EQ(TextToDouble(long_text.data(), static_cast<int>(long_text.size()), 0, &error),
                     1.5555555555555556);
    EXPECT_EQ(error, 0);
    // A NUL inside the given length stops parsing short of the length, which sets error 1.
    std::string embedded("1\0", 2);
    TextToDouble(embedded.data(), 2, 2, &error);
    EXPECT_EQ(error, 1);
}

// A null target allocates a new number, which the caller frees with mpd_del. Empty text gives 0
// without an error, and hex is accepted. The 20-digit input keeps 16 significant digits, so
// 1234567890123456|7890 rounds to 12345678901234570000. A NUL inside the text gives 0 with error
// 1.
TEST(TextToDecimal, Values) {
    struct Case {
        std::string text;
        const char* value;
        int error;
    };
    const Case cases[] = {
        {"", "0", 0},
        {"1.23E+5", "123000", 0},
        {"abc", "0", 1},
        {"0x1A", "26", 0},
        {"-7.50", "-7.5", 0},
        {"12345678901234567890", "12345678901234570000", 0},
        {std::string("1\0"
                     "2",
                     3),
         "0", 1},
        {"Infinity", "Infinity", 0},
    };
    for (const Case& c : cases) {
        int error = -1;
        mpd_t* d = TextToDecimal(nullptr, c.text.data(), static_cast<int>(c.text.size()),
                                 static_cast<int>(c.text.size()), &error);
        EXPECT_EQ(DecimalText(d), c.value) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        mpd_del(d);
    }
    DecimalPtr target = Decimal("99");
    int error = -1;
    // A given target is overwritten and returned. Length -1 measures "5".
    EXPECT_EQ(TextToDecimal(target.get(), "5", -1, 0, &error), target.get());
    EXPECT_EQ(DecimalText(target.get()), "5");
}

// Truncates toward zero and saturates at ±2147483647. An exact -2147483648 still converts, but
// -1E+20 stops at -2147483647. Both NaN forms give 0, and the infinities saturate.
TEST(Decimal, ToIntTruncatesAndSaturates) {
    struct Case {
        const char* text;
        int value;
    };
    const Case cases[] = {
        {"3.9", 3},
        {"-3.9", -3},
        {"2147483647.5", 2147483647},
        {"1E+20", 2147483647},
        {"-1E+20", -2147483647},
        {"-2147483648", -2147483647 - 1},
        {"NaN", 0},
        {"sNaN", 0},
        {"Infinity", 2147483647},
        {"-Infinity", -2147483647},
        {"3.0", 3},
    };
    for (const Case& c : cases) EXPECT_EQ(DecimalToInt(Decimal(c.text).get()), c.value) << c.text;
}

// The text is reduced, so trailing zeros go and 1E+3 becomes "1000". Precision and scale follow
// the reduced value: "0.0010" has 3 digits, all after the point. NaN and infinities report 0 and
// 0.
TEST(Decimal, TextAndDigits) {
    struct Case {
        const char* text;
        const char* reduced;
        int precision;
        int scale;
    };
    const Case cases[] = {
        {"1.500", "1.5", 2, 1},           {"1E+3", "1000", 4, 0},
        {"0.0010", "0.001", 3, 3},        {"-0", "-0", 1, 0},
        {"123.45", "123.45", 5, 2},       {"NaN", "NaN", 0, 0},
        {"-Infinity", "-Infinity", 0, 0},
    };
    for (const Case& c : cases) {
        DecimalPtr d = Decimal(c.text);
        EXPECT_EQ(DecimalText(d.get()), c.reduced) << c.text;
        int precision = -1;
        int scale = -1;
        DecimalDigits(d.get(), &precision, &scale);
        EXPECT_EQ(precision, c.precision) << c.text;
        EXPECT_EQ(scale, c.scale) << c.text;
    }
}

TEST(Decimal, ConversionsWithDoublesAndInts) {
    // The decimal takes the shortest text of the double, "0.1", not its exact binary value.
    // Passing the same object back reuses it for infinity, NaN and int values.
    mpd_t* d = DecimalFromDouble(nullptr, 0.1);
    EXPECT_EQ(DecimalText(d), "0.1");
    EXPECT_EQ(DecimalToDouble(d), 0.1);
    DecimalFromDouble(d, -std::numeric_limits<double>::infinity());
    EXPECT_EQ(DecimalText(d), "-Infinity");
    EXPECT_EQ(DecimalToDouble(d), -std::numeric_limits<double>::infinity());
    DecimalFromDouble(d, std::nan(""));
    EXPECT_TRUE(std::isnan(DecimalToDouble(d)));
    DecimalFromInt(d, -2147483647 - 1);
    EXPECT_EQ(DecimalText(d), "-2147483648");
    // A null target makes DecimalCopy allocate the copy.
    mpd_t* copy = DecimalCopy(nullptr, d);
    EXPECT_EQ(DecimalToInt(copy), -2147483647 - 1);
    mpd_del(copy);
    mpd_del(d);
}

}  // namespace
