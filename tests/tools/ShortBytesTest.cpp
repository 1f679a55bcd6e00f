// The in-line comparison of short byte runs, against memcmp: every length up to a few words,
// with one byte changed at each place in turn.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tools/ShortBytes.h"

namespace {

TEST(ShortBytes, AgreesWithMemcmpForEveryLengthAndPlace) {
    const std::string text = "Jan 5 2024 10:11:12.External Function Return Value";
    for (int length = 0; length <= static_cast<int>(text.size()); ++length) {
        SCOPED_TRACE(length);
        std::string other = text;
        EXPECT_TRUE(SameShortBytes(text.data(), other.data(), length));
        for (int place = 0; place < length; ++place) {
            other = text;
            other[place] ^= 0x20;
            EXPECT_EQ(std::memcmp(text.data(), other.data(), length) == 0,
                      SameShortBytes(text.data(), other.data(), length))
                << "at " << place;
        }
        // A difference just past the length does not count.
        if (length < static_cast<int>(text.size())) {
            other = text;
            other[length] ^= 0x20;
            EXPECT_TRUE(SameShortBytes(text.data(), other.data(), length));
        }
    }
}

TEST(ShortBytes, KeysOfTextsUpToSixteenBytesAreEqualExactlyWhenTheTextsAre) {
    const std::string text = "function_name_012345";
    for (int length = 0; length <= static_cast<int>(text.size()); ++length) {
        SCOPED_TRACE(length);
        const ShortBytesKey key = ShortBytesKey::Of(text.data(), length);
        EXPECT_EQ(length <= 16, key.Exact());
        EXPECT_TRUE(key == ShortBytesKey::Of(text.data(), length));
        if (length > 0) {
            EXPECT_FALSE(key == ShortBytesKey::Of(text.data(), length - 1));
        }
        for (int place = 0; place < length; ++place) {
            std::string other = text;
            other[place] ^= 0x20;
            const bool same = key == ShortBytesKey::Of(other.data(), length);
            // Of a longer text the key holds the first and last eight bytes only.
            const bool kept = length <= 16 || place < 8 || place >= length - 8;
            EXPECT_EQ(!kept, same) << "at " << place;
        }
    }
}

}  // namespace
