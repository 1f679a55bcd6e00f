// ZKBMath: the runtime's functions, saturating text-to-integer conversion, rounding to text, the
// Windows-compatible random generator, min and max in the language's order, and flushing tiny
// values to zero.
#include <climits>
#include <cmath>
#include <numbers>

#include "hostbinding/HostProvider.h"
#include "tests/builtins/LibraryFixture.h"

namespace {

// Each test loads the math library into its own fixture, so Call, CallText and CallInteger reach
// that library's rows by name.
class MathTest : public LibraryFixture {
   protected:
    MathTest() : LibraryFixture(ZKB_MATH_LIBRARY) {}
};

// Every case passes two decimals. For the one-argument rows y is 0 and the expected value depends
// on x alone. The two atan2 cases fix the order: the first argument is the numerator, so (1, 0)
// gives pi/2 and (0, 1) gives 0.
TEST_F(MathTest, FloatingPointFunctions) {
    const struct {
        const char* name;
        double x;
        double y;
        double expected;
    } cases[] = {
        {"abs", -3.5, 0, 3.5},
        {"acos", 1, 0, 0},
        {"asin", 0, 0, 0},
        {"atan", 0, 0, 0},
        {"atan2", 1, 0, std::numbers::pi / 2},
        {"atan2", 0, 1, 0},
        {"ceil", -1.5, 0, -1},
        {"cos", 0, 0, 1},
        {"cosh", 0, 0, 1},
        {"exp", 1, 0, std::numbers::e},
        {"floor", -1.5, 0, -2},
        {"fmod", 7, 3, 1},
        {"log", 1, 0, 0},
        {"log10", 1000, 0, 3},
        {"power", 2, 10, 1024},
        {"sin", 0, 0, 0},
        {"sinh", 0, 0, 0},
        {"sqrt", 2.25, 0, 1.5},
        {"tan", 0, 0, 0},
        {"tanh", 0, 0, 0},
    };
    for (const auto& c : cases) {
        ScriptValue x = Double(c.x), y = Double(c.y);
        // EXPECT_DOUBLE_EQ allows a few units in the last place, so exp(1) against std::numbers::e
        // and log10(1000) against 3 still match after rounding.
        EXPECT_DOUBLE_EQ(Call(c.name, {x, y}).Double(), c.expected) << c.name << " " << c.x;
    }
}

// NaN of either sign gives INT_MIN, and the infinities and out-of-range numbers saturate by their
// sign. Fractions truncate toward zero, so -7.9 gives -7. Hexadecimal needs the whole text valid
// and unsigned: "0x1G" gives 0, not 1, while the decimal "12abc" still gives 12. "infinite" reads
// as infinity.
TEST_F(MathTest, IntSaturatesAndReadsSpecialWordsAndHexadecimal) {
    const struct {
        const char* text;
        int expected;
    } cases[] = {
        {"-inf", INT_MIN},
        {"-INFINITY", INT_MIN},
        {"NAN", INT_MIN},
        {"-nan", INT_MIN},
        {"inf", INT_MAX},
        {"Infinity", INT_MAX},
        {"+nan", INT_MIN},
        {"1e10", INT_MAX},
        {"-1e10", INT_MIN},
        {"-7.9", -7},
        {"7.9", 7},
        {"0x1F", 31},
        {"0x1G", 0},
        {"0x", 0},
        {"0xFFFFFFFFFF", INT_MAX},
        {"-0x1F", 0},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"  42", 42},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"infinite", INT_MAX},
    };
    for (const auto& c : cases) {
        ScriptValue result = Call("int", {Text(c.text)});
        // Even text that reads as nothing, such as "abc" or "", yields an integer 0, never another
        // type.
        EXPECT_EQ(zkVariable_Type(result.Handle()), kHostTypeInteger) << c.text;
        EXPECT_EQ(result.Integer(), c.expected) << c.text;
    }
}

// Both 2.5 with precision -1 and -0.125 with precision 2 are exact ties, and each rounds to the
// even digit. A precision of 20 prints the exact digits of the binary value of 0.1, not a rounded
// 0.1.
TEST_F(MathTest, RndPrintsTheGivenDecimals) {
    const struct {
        double value;
        int precision;
        const char* expected;
    } cases[] = {
        {3.14159, 2, "3.14"},
        {2.5, -1, "2"},
        {-0.125, 2, "-0.12"},
        {7, 3, "7.000"},
        {0.1, 20, "0.10000000000000000555"},
        // A precision past the limit prints as many decimals as the limit.
        {0.5, 200000000, nullptr},
        {0.5, 2147483647, nullptr},
    };
    for (const auto& c : cases) {
        ScriptValue value = Double(c.value);
        // The limit cases expect "0." plus 1100 zeros with the first zero turned into 5, that is
        // 0.5 with 1100 decimals. Both 200000000 and INT_MAX clamp to that.
        std::string expected = c.expected ? c.expected : "0." + std::string(1100, '0');
        if (!c.expected) expected.replace(2, 1, "5");
        EXPECT_EQ(CallText("rnd", {value, Integer(c.precision)}), expected) << c.value;
    }
    // 1e300 prints in full, with no exponent: 301 integer digits, a point and 2 decimals make 304
    // characters. The leading digits show the exact binary value.
    ScriptValue huge = Double(1e300);
    std::string text = CallText("rnd", {huge, Integer(2)});
    EXPECT_EQ(text.size(), 304u);
    EXPECT_EQ(text.substr(0, 19), "1000000000000000052");
    EXPECT_EQ(text.substr(301), ".00");
}

TEST_F(MathTest, RandomFollowsTheWindowsGeneratorAndStaysInRange) {
    EXPECT_EQ(zkVariable_Type(Call("srandom", {Integer(1)}).Handle()), kHostTypeNone);
    // The first numbers of that generator from seed 1.
    for (int expected : {41, 18467, 6334, 26500}) {
        EXPECT_EQ(CallInteger("random", {Integer(32767)}), expected);
    }
    Call("srandom", {Integer(1)});
    // After reseeding with 1, a bound of INT_MAX lets 41 through unchanged. A bound of 10 reduces
    // the next raw value modulo bound + 1: 18467 % 11 = 9.
    EXPECT_EQ(CallInteger("random", {Integer(INT_MAX)}), 41);
    EXPECT_EQ(CallInteger("random", {Integer(10)}), 18467 % 11);
    // A bound of 0 or below always gives 0, and a bound of 6 gives values from 0 to 6, both ends
    // included.
    for (int i = 0; i < 20; i++) {
        EXPECT_EQ(CallInteger("random", {Integer(0)}), 0);
        EXPECT_EQ(CallInteger("random", {Integer(-5)}), 0);
        int r = CallInteger("random", {Integer(6)});
        EXPECT_TRUE(r >= 0 && r <= 6) << r;
    }
}

// Every program has its own generator: another program's calls and seeds do not move it.
TEST_F(MathTest, RandomKeepsOneGeneratorPerProgram) {
    // other_random seeds the second program when given a non-negative seed and returns 0. Given a
    // negative one, it draws from that program with bound 32767.
    TestProgram* other = host_.StartProgram();
    auto other_random = [&](int seed) {
        ScriptValue argument = Integer(seed);
        if (seed >= 0) {
            ScriptValue(host_.Call(other, "srandom", {argument}));
            return 0;
        }
        ScriptValue max = Integer(32767);
        return ScriptValue(host_.Call(other, "random", {max})).Integer();
    };
    EXPECT_EQ(CallInteger("random", {Integer(32767)}), 41);
    EXPECT_EQ(other_random(-1), 41);
    EXPECT_EQ(CallInteger("random", {Integer(32767)}), 18467);
    other_random(5);
    EXPECT_EQ(CallInteger("random", {Integer(32767)}), 6334);
    // Reseeding the other program with 5 gives (5 * 214013 + 2531011) >> 16 & 0x7fff = 3601076 >>
    // 16 = 54. The first program's sequence carries on with 6334 and 26500.
    EXPECT_EQ(other_random(-1), (((5u * 214013u + 2531011u) >> 16) & 0x7fff));
    EXPECT_EQ(CallInteger("random", {Integer(32767)}), 26500);
}

// Texts compare as numbers, so "2" < "10" despite text order. On a tie min returns b and max
// returns a. The chosen argument keeps its type, so integer 3 beats text "5" and stays an integer.
TEST_F(MathTest, MinAndMaxCopyTheChosenArgument) {
    ScriptValue one = Text("1"), one_point_zero = Text("1.0"), two = Text("2"), ten = Text("10");
    EXPECT_EQ(CallText("min", {one, one_point_zero}), "1.0");  // equal: b
    EXPECT_EQ(CallText("max", {one, one_point_zero}), "1");    // equal: a
    EXPECT_EQ(CallText("min", {two, ten}), "2");
    EXPECT_EQ(CallText("max", {two, ten}), "10");
    EXPECT_EQ(CallText("min", {ten, two}), "2");
    ScriptValue three = Integer(3), five = Text("5");
    ScriptValue smaller = Call("min", {three, five});
    EXPECT_EQ(zkVariable_Type(smaller.Handle()), kHostTypeInteger);
    EXPECT_EQ(smaller.Integer(), 3);
}

TEST_F(MathTest, NormalizeFlushesValuesBelowTheThreshold) {
    const struct {
        int digits;
        double value;
        double expected;
    } cases[] = {
        {2, 0.0009, 0}, {2, 0.001, 0.001}, {2, -0.001, -0.001},
        {0, -0.05, 0},  {0, 0.1, 0.1},     {-3, 50, 0},
        {-3, 100, 100}, {2, NAN, 0},       {INT_MAX, 1e-300, 1e-300},
    };
    for (const auto& c : cases) {
        ScriptValue value = Double(c.value);
        // The digit count is the first argument and the value the second.
        EXPECT_DOUBLE_EQ(Call("zirk_ieee754_normalize", {Integer(c.digits), value}).Double(),
                         c.expected)
            << c.digits << " " << c.value;
    }
}

}  // namespace
