// bf_encrypt and bf_decrypt: the library's own Blowfish (ECB, 16-byte key, PKCS #5 padding),
// checked against published vectors and OpenSSL's Blowfish, and the engine's deprecation switch.
#include <openssl/evp.h>

#include <string>

#include "tests/builtins/ZKBCrypto/CryptoTest.h"

namespace {

class CryptoBlowfishTest : public CryptoTest {
   protected:
    // Calls the named row with the key, the input and an output variable, then copies the output's
    // text into *out whatever the result, so a refused call can show whether the row wrote
    // anything.
    int Run(const char* row, const std::string& key, const std::string& input, std::string* out) {
        // The preset text lets a test check that a failing call leaves the output untouched.
        Variable* output = Var("unchanged");
        int r = Call(row, {Var(key), Var(input), output}).Integer();
        *out = Text(output);
        return r;
    }
};

// OpenSSL's bf-ecb with the same padding, for comparison.
std::string OpenSSLBlowfish(const std::string& key, const std::string& input) {
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "BF-ECB", nullptr);
    // Padding adds between 1 and 8 bytes, so input.size() + 16 is always enough room; the string
    // is cut to the real length at the end.
    std::string out(input.size() + 16, '\0');
    int n = 0, m = 0;
    EVP_EncryptInit_ex(context, cipher, nullptr, nullptr, nullptr);
    EVP_CIPHER_CTX_set_key_length(context, static_cast<int>(key.size()));
    // The key length must be set after the cipher is chosen and before the key is given, so the
    // key is installed at its actual length; this second init call supplies only the key.
    EVP_EncryptInit_ex(context, nullptr, nullptr,
                       reinterpret_cast<const unsigned char*>(key.data()), nullptr);
    EVP_EncryptUpdate(context, reinterpret_cast<unsigned char*>(out.data()), &n,
                      reinterpret_cast<const unsigned char*>(input.data()),
                      static_cast<int>(input.size()));
    EVP_EncryptFinal_ex(context, reinterpret_cast<unsigned char*>(out.data()) + n, &m);
    EVP_CIPHER_free(cipher);
    EVP_CIPHER_CTX_free(context);
    // n counts the whole blocks written by the update and m the final padded block; for "abc" n is
    // 0 and m is 8, giving 8 bytes.
    out.resize(static_cast<size_t>(n + m));
    return out;
}

TEST_F(CryptoBlowfishTest, PublishedVectors) {
    const struct {
        std::string key, plaintext, hex;
    } cases[] = {
        // Schneier's variable-key vector; the second block is the padding block 08 x 8.
        {Unhex("f0e1d2c3b4a5968778695a4b3c2d1e0f"), Unhex("fedcba9876543210"),
         "93142887ee3be15c1cbcc9b59822bfc3"},
        {"0123456789012345", "abc", "450cb457aabfe7dd"},
    };
    for (const auto& c : cases) {
        std::string encrypted;
        // The second vector is three bytes padded with five bytes of 05 into one block, hence 16
        // hex digits.
        ASSERT_EQ(Run("bf_encrypt", c.key, c.plaintext, &encrypted), 1);
        EXPECT_EQ(Hex(encrypted), c.hex);
    }
}

TEST_F(CryptoBlowfishTest, MatchesOpenSSLAndRoundTripsEveryLength) {
    const std::string key = "sixteen byte key";
    // Lengths 0 to 17 cover empty input, exact one-block and two-block inputs, and the lengths on
    // either side of them.
    for (size_t length = 0; length <= 17; length++) {
        std::string plaintext;
        for (size_t i = 0; i < length; i++) plaintext += static_cast<char>('a' + i);
        std::string encrypted, decrypted;
        ASSERT_EQ(Run("bf_encrypt", key, plaintext, &encrypted), 1);
        // An exact multiple of 8 gets a whole extra block of padding: length 0 gives 8, 7 gives 8,
        // 8 gives 16, 17 gives 24.
        EXPECT_EQ(encrypted.size(), (length / 8 + 1) * 8);
        EXPECT_EQ(encrypted, OpenSSLBlowfish(key, plaintext)) << length;
        ASSERT_EQ(Run("bf_decrypt", key, encrypted, &decrypted), 1);
        EXPECT_EQ(decrypted, plaintext);
    }
}

TEST_F(CryptoBlowfishTest, RefusesBadKeysLengthsAndPadding) {
    const std::string key = "sixteen byte key";
    std::string out;
    // Keys one byte short of 16 and one byte over are both refused without writing the output.
    for (const std::string& bad_key : {std::string(15, 'k'), std::string(17, 'k')}) {
        EXPECT_EQ(Run("bf_encrypt", bad_key, "x", &out), 0);
        EXPECT_EQ(out, "unchanged");
    }
    // Ciphertext must be a non-empty multiple of 8, so 12 bytes and the empty string are both
    // refused.
    EXPECT_EQ(Run("bf_decrypt", key, std::string(12, 'c'), &out), 0);
    EXPECT_EQ(Run("bf_decrypt", key, "", &out), 0);
    // Blocks whose last byte decrypts to 0 or 9 are not padding.
    std::string block_0, block_9;
    ASSERT_EQ(Run("bf_encrypt", key, std::string("1234567\0", 8), &block_0), 1);
    ASSERT_EQ(Run("bf_encrypt", key, "1234567\x09", &block_9), 1);
    // Keeping only the first block drops the real padding block, so decryption sees a last byte of
    // 0 or 9, outside the padding range 1 to 8.
    EXPECT_EQ(Run("bf_decrypt", key, block_0.substr(0, 8), &out), 0);
    EXPECT_EQ(Run("bf_decrypt", key, block_9.substr(0, 8), &out), 0);
    EXPECT_EQ(out, "unchanged");
    // Bad lengths and bad padding return 0 without storing an error, unlike the disabled rows
    // below.
    EXPECT_FALSE(HasStoredError());
}

TEST_F(CryptoBlowfishTest, DisabledByTheEngine) {
    // Naming a row in the program's disabled_deprecated set makes it return 0 and store an error
    // that names that row.
    program_->disabled_deprecated = {"bf_encrypt", "bf_decrypt"};
    std::string out;
    EXPECT_EQ(Run("bf_encrypt", "sixteen byte key", "x", &out), 0);
    EXPECT_EQ(StoredError(), "bf_encrypt is deprecated and has been disabled");
    EXPECT_EQ(Run("bf_decrypt", "sixteen byte key", std::string(8, 'x'), &out), 0);
    EXPECT_EQ(StoredError(), "bf_decrypt is deprecated and has been disabled");
}

}  // namespace
