// Digests, HMACs, random bytes, base64 and XOR, against published vectors (RFC 1321, FIPS 180,
// RFC 2202, RFC 4231).
#include <openssl/evp.h>

#include <string>

#include "tests/builtins/ZKBCrypto/CryptoTest.h"

namespace {

const std::string kFox = "The quick brown fox jumps over the lazy dog";

using CryptoDigestTest = CryptoTest;

TEST_F(CryptoDigestTest, Md5IsHexOfTheRfcDigest) {
    const struct {
        std::string data, hex;
    } cases[] = {{"", "d41d8cd98f00b204e9800998ecf8427e"},
                 {"abc", "900150983cd24fb0d6963f7d28e17f72"},
                 {kFox, "9e107d9d372bb6826bd81d3542a419d6"}};
    for (const auto& c : cases) EXPECT_EQ(Call("crypto_md5", {Var(c.data)}).Text(), c.hex);
}

TEST_F(CryptoDigestTest, Md5FileReadsInChunksFromEitherDirectory) {
    auto md5 = [](const std::string& data) {
        unsigned char digest[16];
        EVP_Digest(data.data(), data.size(), digest, nullptr, EVP_md5(), nullptr);
        return Hex(std::string(reinterpret_cast<char*>(digest), 16));
    };
    for (size_t size : {0, 1, 8191, 8192, 8193, 20000}) {
        std::string content(size, 'x');
        for (size_t i = 0; i < size; i++) content[i] = static_cast<char>(i * 7);
        data_.Write("f.bin", content);
        Variable* hash = Var();
        EXPECT_EQ(Call("crypto_md5_file", {Var("f.bin"), Var("data"), hash}).Integer(), 1);
        EXPECT_EQ(Text(hash), md5(content)) << size;
    }
    scripts_.Write("s.txt", "abc");
    Variable* hash = Var();
    EXPECT_EQ(Call("crypto_md5_file", {Var("s.txt"), Var("SCRIPT"), hash}).Integer(), 1);
    EXPECT_EQ(Text(hash), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Call("crypto_md5_file", {Var("s.txt"), Var("scripts"), hash}).Integer(), 0);
    EXPECT_FALSE(StoredError().empty());  // the host's file-error text
    EXPECT_EQ(Text(hash), "900150983cd24fb0d6963f7d28e17f72");
}

TEST_F(CryptoDigestTest, ShaRowsAnswerInTheOutputFormat) {
    const std::string abc1 = "a9993e364706816aba3e25717850c26c9cd0d89d";
    const std::string abc256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    const struct {
        const char* row;
        const char* format;
        std::string expected;
    } cases[] = {
        {"crypto_sha1", "hex", abc1},           {"crypto_sha1", "HEX", abc1},
        {"crypto_sha1", "binary", Unhex(abc1)}, {"crypto_sha1", "hex ", Unhex(abc1)},
        {"crypto_sha256", "Hex", abc256},       {"crypto_sha256", "", Unhex(abc256)},
    };
    for (const auto& c : cases) {
        Variable* out = Var();
        EXPECT_EQ(Call(c.row, {Var("abc"), Var(c.format), out}).Integer(), 1);
        EXPECT_EQ(Text(out), c.expected) << c.row << " " << c.format;
    }
}

TEST_F(CryptoDigestTest, HmacRowsMatchTheRfcVectors) {
    const std::string k16(16, '\x0b'), k20(20, '\x0b'), k80(80, '\xaa');
    const std::string larger = "Test Using Larger Than Block-Size Key - Hash Key First";
    const struct {
        const char* row;
        std::string key, data, hex;
    } cases[] = {
        {"crypto_hmac_md5", k16, "Hi There", "9294727a3638bb1c13f48ef8158bfc9d"},
        {"crypto_hmac_md5", "key", kFox, "80070713463e7749b90c2dc24911e275"},
        {"crypto_hmac_md5", k80, larger, "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
        {"crypto_hmac_sha1", k20, "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
        {"crypto_hmac_sha256", k20, "Hi There",
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
    };
    for (const auto& c : cases) {
        Variable* hex = Var();
        Variable* raw = Var();
        EXPECT_EQ(Call(c.row, {Var(c.data), Var(c.key), Var("HEX"), hex}).Integer(), 1);
        EXPECT_EQ(Call(c.row, {Var(c.data), Var(c.key), Var("binary"), raw}).Integer(), 1);
        EXPECT_EQ(Text(hex), c.hex) << c.row;
        EXPECT_EQ(Text(raw), Unhex(c.hex)) << c.row;
    }
}

TEST_F(CryptoDigestTest, DigestsByName) {
    const struct {
        const char* name;
        int size, block_size;
        std::string abc;  // hex digest of "abc"; empty for unknown names
    } cases[] = {
        {"sha256", 32, 64, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"SHA1", 20, 64, "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"md5", 16, 64, "900150983cd24fb0d6963f7d28e17f72"},
        {"md4", 16, 64, "a448017aaf21d8525fc10ae87aa6729d"},
        {"ripemd160", 20, 64, "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
        {"sha512", 64, 128,
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
         "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
        {"md2", -1, -1, ""},
        {"nosuch", -1, -1, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Call("crypto_digest_size", {Var(c.name)}).Integer(), c.size) << c.name;
        EXPECT_EQ(Call("crypto_digest_block_size", {Var(c.name)}).Integer(), c.block_size);
        Variable* digest = Var("unchanged");
        int ok = Call("crypto_evp_digest", {Var(c.name), Var("abc"), digest}).Integer();
        EXPECT_EQ(ok, c.abc.empty() ? 0 : 1) << c.name;
        EXPECT_EQ(Hex(Text(digest)), c.abc.empty() ? Hex("unchanged") : c.abc) << c.name;
        if (c.abc.empty()) {
            EXPECT_EQ(StoredError(), "Unsupported digest");
        }
    }
}

TEST_F(CryptoDigestTest, HmacByName) {
    Variable* digest = Var();
    EXPECT_EQ(Call("crypto_evp_hmac", {Var("sha256"), Var("key"), Var(kFox), digest}).Integer(), 1);
    EXPECT_EQ(Hex(Text(digest)),
              "f7bc83f430538424b13298e6aa6fb143ef4d59a14946175997479dbc2d1a3cd8");
    EXPECT_EQ(Call("crypto_evp_hmac", {Var("nosuch"), Var("key"), Var(kFox), digest}).Integer(), 0);
    EXPECT_EQ(StoredError(), "Unsupported digest");
}

TEST_F(CryptoDigestTest, RandomBytes) {
    Result a = Call("crypto_rand_bytes", {Int(32)});
    Result b = Call("crypto_rand_bytes", {Int(32)});
    EXPECT_EQ(a.Text().size(), 32u);
    EXPECT_NE(a.Text(), b.Text());
    for (int n : {0, -5, 2147483647}) EXPECT_TRUE(Call("crypto_rand_bytes", {Int(n)}).Unset()) << n;
}

TEST_F(CryptoDigestTest, Base64RoundTrips) {
    const struct {
        std::string data, text;
    } cases[] = {{"", ""},
                 {"M", "TQ=="},
                 {"Ma", "TWE="},
                 {"Man", "TWFu"},
                 {std::string("\0\xff\x10\x80", 4), "AP8QgA=="}};
    for (const auto& c : cases) {
        EXPECT_EQ(Call("crypto_base64_encode", {Var(c.data)}).Text(), c.text);
        EXPECT_EQ(Call("crypto_base64_decode", {Var(c.text)}).Text(), c.data);
    }
}

TEST_F(CryptoDigestTest, XorChangesTheDestinationInPlace) {
    Variable* dest = Var("abcde");
    Result r = Call("crypto_xor", {Var("\x01\x02\x03"), dest});
    EXPECT_TRUE(r.Unset());
    EXPECT_EQ(Text(dest), "```de");
    Call("crypto_xor", {Var("\x01\x02\x03\x04\x05\x06\x07"), dest});
    EXPECT_EQ(Text(dest), "abc``");
}

}  // namespace
