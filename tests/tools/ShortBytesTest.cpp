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

}  // namespace
