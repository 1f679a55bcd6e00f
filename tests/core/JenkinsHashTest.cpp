/*
 * Checks the Jenkins hash and two variants, against fixed values and against each other.
 * JenkinsHashNoCase must equal JenkinsHash of the key with ASCII A to Z lowered. JenkinsHashPadded
 * must equal JenkinsHash when zero bytes follow the key. Key lengths straddle the 12-byte blocks
 * the hash consumes, so every tail length is exercised.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/JenkinsHash.h"

namespace {

TEST(JenkinsHash, PublishedValues) {
    struct Case {
        const char* key;
        uint32_t initval;
        uint32_t expected;
    };
    const Case cases[] = {
        {"", 0, 0xBD49D10D},
        {"a", 0, 0x29EEC818},
        {"abc", 0, 0x251E4793},
        {"abc", 256, 0x08195108},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JenkinsHash(c.key, std::strlen(c.key), c.initval), c.expected) << c.key;
    }
}

TEST(JenkinsHash, NoCaseFoldsOnlyAsciiLetters) {
    // Lengths on both sides of the 12-byte block boundary.
    const char* keys[] = {"ABC", "Hello_World[1]", "MIXED case key of 25 byte", "a@Z[`{"};
    for (const char* key : keys) {
        std::string lower(key);
        for (char& ch : lower) {
            // Adds 32, the ASCII distance from 'A' to 'a'. The neighbours @ [ ` { in the test keys
            // stay as they are.
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
        }
        uint32_t n = static_cast<uint32_t>(lower.size());
        for (uint32_t seed : {0u, 254u, 256u}) {
            EXPECT_EQ(JenkinsHashNoCase(key, n, seed), JenkinsHash(lower.data(), n, seed)) << key;
        }
    }
    // Bytes above 0x7F are not folded, so both functions agree on them.
    const char high[] = "\xC0\xDA\x80";
    EXPECT_EQ(JenkinsHashNoCase(high, 3, 0), JenkinsHash(high, 3, 0));
    EXPECT_NE(JenkinsHash("ABC", 3, 0), JenkinsHash("abc", 3, 0));
}

TEST(JenkinsHash, EveryTailLengthUsesEveryByte) {
    // Changing any one byte of keys of 1..24 bytes changes the hash.
    std::string key(24, 'k');
    // n from 1 to 24 covers two full 12-byte blocks and every partial tail between them.
    for (size_t n = 1; n <= key.size(); n++) {
        uint32_t base = JenkinsHash(key.data(), n, 0);
        for (size_t i = 0; i < n; i++) {
            std::string changed = key;
            changed[i] = 'K';
            EXPECT_NE(JenkinsHash(changed.data(), n, 0), base) << n << " " << i;
        }
    }
}

TEST(JenkinsHash, PaddedKeyHashesAsTheKey) {
    // Keys of 0..25 bytes with bytes of every value, each followed by zeros.
    for (uint32_t n = 0; n <= 25; n++) {
        // 36 bytes is three 12-byte blocks: room for up to 25 key bytes plus zeros to the end of
        // the block.
        unsigned char padded[36] = {};
        // The byte value wraps modulo 256: i = 5 gives 0x5A + 185 = 275, stored as 19.
        for (uint32_t i = 0; i < n; i++) padded[i] = static_cast<unsigned char>(0x5A + i * 37);
        for (uint32_t seed : {0u, 256u}) {
            EXPECT_EQ(JenkinsHashPadded(padded, n, seed), JenkinsHash(padded, n, seed)) << n;
        }
    }
}

}  // namespace
