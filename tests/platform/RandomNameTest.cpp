/*
 * Checks that HexDigits writes a 64-bit value as exactly sixteen zero-padded lowercase hex digits.
 * Also checks that RandomNameDigits yields sixteen such digits with no repeat in 1000 draws.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "platform/RandomName.h"

TEST(RandomName, HexDigitsAreSixteenLowercaseDigits) {
    const struct {
        std::uint64_t value;
        const char* text;
    } cases[] = {
        {0, "0000000000000000"},
        {0x1f, "000000000000001f"},
        {0x0123456789abcdefull, "0123456789abcdef"},
        {~0ull, "ffffffffffffffff"},
    };
    for (const auto& c : cases) EXPECT_EQ(HexDigits(c.value), c.text);
}

TEST(RandomName, DrawsDiffer) {
    std::set<std::string> drawn;
    for (int i = 0; i < 1000; ++i) {
        std::string digits = RandomNameDigits();
        ASSERT_EQ(digits.size(), 16u);
        ASSERT_EQ(digits.find_first_not_of("0123456789abcdef"), std::string::npos) << digits;
        drawn.insert(digits);
    }
    EXPECT_EQ(drawn.size(), 1000u);
}
