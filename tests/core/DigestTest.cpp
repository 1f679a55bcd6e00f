/*
 * Checks the MD5 digest, its streaming context, HMAC and hex formatting, and the CRC-32 helpers
 * against fixed expected values. Hex and DigestHex wrap the one-shot MD5::Digest and ToHex so that
 * each case compares as a lowercase hex string. The split test feeds the same input through Update
 * calls and a Final that takes the last piece, and expects the one-shot digest. It also shows that
 * Init resets a finished context. The CRC test follows the Init, Update and Final order, with
 * Update chained over pieces.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/Crc32.h"
#include "core/MD5.h"

namespace {

std::string Hex(const unsigned char* digest) {
    // ToHex writes exactly kHexSize characters and no terminator, so the string is built from an
    // explicit length rather than read as a C string.
    char hex[MD5::kHexSize];
    MD5::ToHex(digest, hex);
    return std::string(hex, MD5::kHexSize);
}

std::string DigestHex(const std::string& data) {
    unsigned char digest[MD5::kDigestSize];
    MD5::Digest(data.data(), data.size(), digest);
    return Hex(digest);
}

TEST(MD5, Rfc1321Digests) {
    struct Case {
        std::string data;
        const char* hex;
    };
    // 55 bytes is the longest input whose padding and 8-byte length still fit in one 64-byte
    // block, so 56 needs a second block. The 63, 64 and 65 cases cover one byte short of a full
    // block, a full block, and one byte past it.
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {std::string(80, ' ').replace(0, 80,
                                      "1234567890123456789012345678901234567890"
                                      "1234567890123456789012345678901234567890"),
         "57edf4a22be3c955ac49da2e2107b67a"},
        // Around the padding block boundary.
        {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
        {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
        {std::string(63, 'a'), "b06521f39153d618550606be297466d5"},
        {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
        {std::string(65, 'a'), "c743a45e0d2e6a95cb859adae0248435"},
    };
    // The input size is streamed on failure because several inputs are runs of one letter that
    // differ only in length.
    for (const Case& c : cases) EXPECT_EQ(DigestHex(c.data), c.hex) << c.data.size();
}

TEST(MD5, EverySplitOfTheInputGivesTheSameDigest) {
    std::string data;
    // 200 bytes cycle through 53 consecutive character codes from 'A', so neighbouring bytes
    // differ and a byte in the wrong place changes the digest.
    for (int i = 0; i < 200; i++) data += static_cast<char>('A' + i % 53);
    std::string expected = DigestHex(data);
    for (size_t first = 0; first <= data.size(); first += 7) {
        // Second pieces of 0, 1, 63, 64 and 65 bytes make the middle Update end before, on and
        // past a 64-byte block edge. Because first steps by 7, its offset modulo 64 varies from
        // case to case.
        for (size_t second : {size_t{0}, size_t{1}, size_t{63}, size_t{64}, size_t{65}}) {
            // Skips splits that would run past the end; Final then gets whatever remains, which
            // may be zero bytes.
            if (first + second > data.size()) continue;
            MD5 context;
            context.Update(data.data(), first);
            context.Update(data.data() + first, second);
            unsigned char digest[MD5::kDigestSize];
            // Final takes the last piece itself, so no separate Update is needed before it.
            context.Final(data.data() + first + second, data.size() - first - second, digest);
            EXPECT_EQ(Hex(digest), expected) << first << "+" << second;
        }
    }
    // A context is reusable after Init.
    MD5 context;
    unsigned char digest[MD5::kDigestSize];
    // This digest is thrown away; only the state it leaves in the context matters.
    context.Final("x", 1, digest);
    context.Init();
    context.Final("abc", 3, digest);
    // The expected value equals the one-shot digest of abc, so nothing from the earlier x message
    // may carry over through Init.
    EXPECT_EQ(Hex(digest), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(MD5, Rfc2202Hmac) {
    struct Case {
        std::string key;
        std::string data;
        const char* hex;
    };
    // Keys of 4, 16, 25 and 80 bytes are covered. 80 bytes is longer than the 64-byte block, which
    // HMAC hashes first, and the last case has both key and data empty.
    const Case cases[] = {
        {std::string(16, '\x0b'), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d"},
        {"Jefe", "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738"},
        {std::string(16, '\xaa'), std::string(50, '\xdd'), "56be34521d144c88dbb8c733f0e8b3f6"},
        {"\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12\x13\x14\x15"
         "\x16\x17\x18\x19",
         std::string(50, '\xcd'), "697eaf0aca3a3aea3a75164746ffaa79"},
        {std::string(16, '\x0c'), "Test With Truncation", "56461ef2342edc00f9bab995690efd4c"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
        {std::string(80, '\xaa'),
         "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "6f630fad67cda0ee1fb1f562db3aa53e"},
        {"", "", "74e6f7298a9c2d168935f58c001bad88"},
    };
    for (const Case& c : cases) {
        unsigned char digest[MD5::kDigestSize];
        MD5::HMAC(c.data.data(), c.data.size(), c.key.data(), c.key.size(), digest);
        EXPECT_EQ(Hex(digest), c.hex) << c.data;
    }
}

TEST(MD5, ToHexWritesExactly32Bytes) {
    unsigned char digest[MD5::kDigestSize];
    MD5::Digest("abc", 3, digest);
    // The extra byte holds a sentinel that must survive, which shows ToHex writes nothing at or
    // past kHexSize.
    char hex[MD5::kHexSize + 1];
    hex[MD5::kHexSize] = '#';
    MD5::ToHex(digest, hex);
    EXPECT_EQ(hex[MD5::kHexSize], '#');
    EXPECT_EQ(std::string(hex, MD5::kHexSize), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Crc32, Bzip2CheckValues) {
    // Crc32Update returns the raw register and Crc32Final turns it into the reported checksum, so
    // both values are checked.
    uint32_t crc = Crc32Update(Crc32Init(), "123456789", 9);
    EXPECT_EQ(crc, 0x0376E6E7u);  // the register alone: CRC-32/MPEG-2
    EXPECT_EQ(Crc32Final(crc), 0xFC891918u);
    // Empty input through Init and Final yields zero, and an Update over zero bytes returns
    // whatever register it was given.
    EXPECT_EQ(Crc32Final(Crc32Update(Crc32Init(), "", 0)), 0u);
    EXPECT_EQ(Crc32Update(0x12345678u, "", 0), 0x12345678u);
    // Pieces give the same checksum as the whole.
    uint32_t pieces = Crc32Update(Crc32Update(Crc32Init(), "1234", 4), "56789", 5);
    EXPECT_EQ(Crc32Final(pieces), 0xFC891918u);
}

}  // namespace
