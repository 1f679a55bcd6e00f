// PBKDF1 and PBKDF2 against RFC 6070 and published vectors, and their checks in order.
#include <string>

#include "tests/builtins/ZKBCrypto/CryptoTest.h"

namespace {

class CryptoPbkdfTest : public CryptoTest {
   protected:
    int Derive(const char* row, const std::string& digest, const std::string& password,
               const std::string& salt, int iterations, int length, std::string* key) {
        Variable* dk = Var("unchanged");
        int r = Call(row, {Var(digest), Var(password), Var(salt), Int(iterations), Int(length), dk})
                    .Integer();
        *key = Text(dk);
        return r;
    }
};

TEST_F(CryptoPbkdfTest, Vectors) {
    const struct {
        const char* row;
        const char* digest;
        std::string password, salt;
        int iterations, length;
        std::string hex;
    } cases[] = {
        {"crypto_pbkdf2", "sha1", "password", "salt", 1, 20,
         "0c60c80f961f0e71f3a9b524af6012062fe037a6"},
        {"crypto_pbkdf2", "sha1", "password", "salt", 2, 20,
         "ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957"},
        {"crypto_pbkdf2", "sha1", "password", "salt", 4096, 20,
         "4b007901b765489abead49d926f721d065a429c1"},
        // Two blocks, cut to 25 bytes.
        {"crypto_pbkdf2", "sha1", "passwordPASSWORDpassword",
         "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 25,
         "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
        {"crypto_pbkdf2", "sha1", std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, 16,
         "56fa6aa75548099dcc37d7f03425e0c3"},
        {"crypto_pbkdf2", "sha256", "password", "salt", 1, 32,
         "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b"},
        {"crypto_pbkdf1", "SHA1", "password", "saltsalt", 1000, 16,
         "f8833429b112582447bc66f433497f75"},
        {"crypto_pbkdf1", "md5", "password", "saltsalt", 1, 16, "fdbdf3419fff98bdb0241390f62a9db3"},
    };
    for (const auto& c : cases) {
        std::string key;
        ASSERT_EQ(Derive(c.row, c.digest, c.password, c.salt, c.iterations, c.length, &key), 1)
            << c.row << " " << c.iterations;
        EXPECT_EQ(Hex(key), c.hex) << c.row << " " << c.iterations;
    }
}

TEST_F(CryptoPbkdfTest, ChecksInOrder) {
    const struct {
        const char* row;
        const char* digest;
        std::string salt;
        int iterations, length;
        const char* error;
    } cases[] = {
        {"crypto_pbkdf1", "nosuch", "7 bytes", 1, 16, "Invalid salt length"},
        {"crypto_pbkdf1", "sha1", "9 bytes!!", 1, 16, "Invalid salt length"},
        {"crypto_pbkdf1", "sha1", "saltsalt", 0, 16, "Invalid number of iterations"},
        {"crypto_pbkdf1", "sha256", "saltsalt", 1, 16, "Invalid digest"},
        {"crypto_pbkdf1", "md2", "saltsalt", 1, 16, "Unsupported digest"},
        {"crypto_pbkdf1", "sha1", "saltsalt", 1, 21, "Invalid derived key length"},
        {"crypto_pbkdf1", "sha1", "saltsalt", 1, 0, "Invalid derived key length"},
        {"crypto_pbkdf2", "nosuch", "salt", 0, 16, "Invalid number of iterations"},
        {"crypto_pbkdf2", "nosuch", "salt", 1, 0, "Invalid derived key length"},
        {"crypto_pbkdf2", "nosuch", "salt", 1, 16, "Unsupported digest"},
        // Known by name, but HMAC cannot run an extendable-output function.
        {"crypto_pbkdf2", "shake128", "salt", 1, 16, "Unsupported digest"},
        {"crypto_pbkdf2", "SHAKE256", "salt", 3, 40, "Unsupported digest"},
        // The work and the key a call may ask for are bounded: 2^24 rounds, a 1 MiB key.
        {"crypto_pbkdf1", "sha1", "saltsalt", 16777217, 16, "Invalid number of iterations"},
        {"crypto_pbkdf1", "sha1", "saltsalt", 2147483647, 16, "Invalid number of iterations"},
        {"crypto_pbkdf2", "nosuch", "salt", 2147483647, 16, "Invalid number of iterations"},
        {"crypto_pbkdf2", "nosuch", "salt", 1, 1048577, "Invalid derived key length"},
        {"crypto_pbkdf2", "nosuch", "salt", 1, 2147483647, "Invalid derived key length"},
        // sha256: two blocks of 8388609 rounds.
        {"crypto_pbkdf2", "sha256", "salt", 8388609, 33, "Invalid number of iterations"},
    };
    for (const auto& c : cases) {
        std::string key;
        EXPECT_EQ(Derive(c.row, c.digest, "pw", c.salt, c.iterations, c.length, &key), 0);
        EXPECT_EQ(StoredError(), c.error) << c.row << " " << c.digest;
        EXPECT_EQ(key, "unchanged");
    }
}

}  // namespace
