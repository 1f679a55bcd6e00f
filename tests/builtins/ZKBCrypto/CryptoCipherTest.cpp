// Symmetric ciphers by name: sizes and modes, one-shot encryption with padding, and GCM and CCM
// with additional data and tags.
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/objects.h>

#include <set>
#include <string>

#include "tests/builtins/ZKBCrypto/CryptoTest.h"

namespace {

// The error both one-shot rows store when given a cipher flagged as AEAD, in either direction.
const char kUseAuthenticatedRows[] =
    "Authenticated ciphers need crypto_evp_encrypt_auth and crypto_evp_decrypt_auth";

// Every cipher name EVP_get_cipherbyname resolves: the names and aliases of OpenSSL's cipher
// table, and the names the loaded providers give their ciphers.
std::set<std::string> ResolvableCipherNames() {
    std::set<std::string> names;
    // The table is filled on first use.
    OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS, nullptr);
    // Walks the legacy name table, aliases included; the callback adds each name to the set passed
    // as the last argument.
    OBJ_NAME_do_all(
        OBJ_NAME_TYPE_CIPHER_METH,
        [](const OBJ_NAME* name, void* out) {
            static_cast<std::set<std::string>*>(out)->insert(name->name);
        },
        &names);
    // Ciphers from providers can have names that are missing from the legacy table, so every name
    // of every provided cipher is added as well.
    EVP_CIPHER_do_all_provided(
        nullptr,
        [](EVP_CIPHER* cipher, void* out) {
            EVP_CIPHER_names_do_all(
                cipher,
                [](const char* name, void* set) {
                    static_cast<std::set<std::string>*>(set)->insert(name);
                },
                out);
        },
        &names);
    // Names that EVP_get_cipherbyname cannot resolve are dropped, so each kept name yields a
    // cipher in the test loop; erase returns the next iterator, which keeps the walk valid.
    for (auto it = names.begin(); it != names.end();) {
        it = EVP_get_cipherbyname(it->c_str()) ? std::next(it) : names.erase(it);
    }
    return names;
}

// n bytes that differ from each other (XTS refuses a key whose halves are equal).
std::string Pattern(int n, int seed) {
    std::string bytes;
    // Byte i is i * 37 + seed cut to a char; since 37 is odd, the first 256 bytes all differ, e.g.
    // seed 11 gives 11, 48, 85.
    for (int i = 0; i < n; i++) bytes += static_cast<char>(i * 37 + seed);
    return bytes;
}

const std::string kKey16 = "0123456789abcdef";
const std::string kIv16 = "fedcba9876543210";
// Zero key and nonce used by the GCM and CCM vectors.
const std::string kZero16(16, '\0');
const std::string kZero12(12, '\0');

class CryptoCipherTest : public CryptoTest {
   protected:
    // Encrypts and gives 1 or 0 with the ciphertext in *out.
    int Encrypt(const std::string& cipher, const std::string& key, const std::string& iv,
                const std::string& plaintext, std::string* out) {
        // The output is not preset here, so on failure only the result means anything.
        Variable* encrypted = Var();
        int r =
            Call("crypto_evp_encrypt", {Var(cipher), Var(key), Var(iv), Var(plaintext), encrypted})
                .Integer();
        *out = Text(encrypted);
        return r;
    }
    int Decrypt(const std::string& cipher, const std::string& key, const std::string& iv,
                const std::string& ciphertext, std::string* out) {
        // The preset text lets tests show that a refused decryption writes nothing.
        Variable* plaintext = Var("unchanged");
        int r =
            Call("crypto_evp_decrypt", {Var(cipher), Var(key), Var(iv), Var(ciphertext), plaintext})
                .Integer();
        *out = Text(plaintext);
        return r;
    }
    int EncryptAuth(const std::string& cipher, const std::string& key, const std::string& iv,
                    const std::string& aad, const std::string& plaintext, std::string* out,
                    std::string* tag) {
        Variable* encrypted = Var();
        Variable* tag_out = Var();
        int r = Call("crypto_evp_encrypt_auth",
                     {Var(cipher), Var(key), Var(iv), Var(aad), Var(plaintext), encrypted, tag_out})
                    .Integer();
        *out = Text(encrypted);
        *tag = Text(tag_out);
        return r;
    }
    int DecryptAuth(const std::string& cipher, const std::string& key, const std::string& iv,
                    const std::string& aad, const std::string& tag, const std::string& ciphertext,
                    std::string* out) {
        // Preset for the same reason: a failed tag check must leave the output as it was.
        Variable* plaintext = Var("unchanged");
        int r = Call("crypto_evp_decrypt_auth", {Var(cipher), Var(key), Var(iv), Var(aad), Var(tag),
                                                 Var(ciphertext), plaintext})
                    .Integer();
        *out = Text(plaintext);
        return r;
    }
};

TEST_F(CryptoCipherTest, InfoRows) {
    const struct {
        const char* name;
        int block, key, iv;
        const char* mode;
        const char* error;
    } cases[] = {
        {"aes-256-cbc", 16, 32, 16, "cbc", ""},
        {"AES-128-ECB", 16, 16, 0, "ecb", ""},
        {"rc4", 1, 16, 0, "stream", ""},
        {"aes-128-cfb", 1, 16, 16, "cfb", ""},
        {"aes-128-ofb", 1, 16, 16, "ofb", ""},
        {"aes-128-gcm", 1, 16, 12, "unknown", "Unrecognized cipher mode"},
        {"aes-128-ctr", 1, 16, 16, "unknown", "Unrecognized cipher mode"},
        // XTS is not ECB, whatever its low flag bits say.
        {"aes-128-xts", 1, 32, 16, "unknown", "Unrecognized cipher mode"},
        {"nosuch", -1, -1, -1, "unknown", "Unsupported cipher"},
    };
    // Each name goes through all four info rows; GCM, CTR and XTS still report their sizes but get
    // no mode name, and an unknown name gives -1 for all three lengths.
    for (const auto& c : cases) {
        EXPECT_EQ(Call("crypto_cipher_block_size", {Var(c.name)}).Integer(), c.block) << c.name;
        EXPECT_EQ(Call("crypto_cipher_key_length", {Var(c.name)}).Integer(), c.key) << c.name;
        EXPECT_EQ(Call("crypto_cipher_iv_length", {Var(c.name)}).Integer(), c.iv) << c.name;
        EXPECT_EQ(Call("crypto_cipher_mode", {Var(c.name)}).Text(), c.mode) << c.name;
        EXPECT_EQ(StoredError(), c.error) << c.name;
    }
}

TEST_F(CryptoCipherTest, OneShotVectorsAndRoundTrips) {
    const struct {
        const char* cipher;
        std::string key, iv, plaintext, hex;
    } cases[] = {
        {"aes-128-cbc", kKey16, kIv16, "Sixteen byte msg",
         "4767141b574af98bc8c3c6216c242ad63953243742029843ecffb2b8b3e3450f"},
        // FIPS 197 C.1, with the padding block after it.
        {"aes-128-ecb", Unhex("000102030405060708090a0b0c0d0e0f"), "ignored, any length",
         Unhex("00112233445566778899aabbccddeeff"), "69c4e0d86a7b0430d8cdb78070b4c55a"},
    };
    for (const auto& c : cases) {
        std::string encrypted, decrypted;
        // For aes-128-cbc the 16-byte message fills one block, so the 32-byte output is that block
        // plus a full padding block and all 64 hex digits are checked; for ECB only the first 32
        // digits are compared with the FIPS vector, and the IV is ignored.
        ASSERT_EQ(Encrypt(c.cipher, c.key, c.iv, c.plaintext, &encrypted), 1) << c.cipher;
        EXPECT_EQ(Hex(encrypted).substr(0, c.hex.size()), c.hex) << c.cipher;
        EXPECT_EQ(encrypted.size(), 32u);
        ASSERT_EQ(Decrypt(c.cipher, c.key, c.iv, encrypted, &decrypted), 1);
        EXPECT_EQ(decrypted, c.plaintext);
    }
    // Key and IV lengths come from the info rows, so RC4's IV length of 0 gives an empty IV; the
    // plaintext lengths straddle the 16-byte block.
    for (const char* cipher : {"aes-256-cbc", "aes-192-ctr", "des-ede3-cbc", "bf-cbc", "rc4",
                               "chacha20", "camellia-128-cbc"}) {
        int key_length = Call("crypto_cipher_key_length", {Var(cipher)}).Integer();
        int iv_length = Call("crypto_cipher_iv_length", {Var(cipher)}).Integer();
        std::string key(static_cast<size_t>(key_length), 'k');
        std::string iv(static_cast<size_t>(iv_length), 'i');
        for (size_t length : {1, 15, 16, 17, 100}) {
            std::string plaintext(length, 'p'), encrypted, decrypted;
            ASSERT_EQ(Encrypt(cipher, key, iv, plaintext, &encrypted), 1) << cipher;
            ASSERT_EQ(Decrypt(cipher, key, iv, encrypted, &decrypted), 1) << cipher;
            EXPECT_EQ(decrypted, plaintext) << cipher << " " << length;
        }
    }
}

TEST_F(CryptoCipherTest, TheIvOfANonceStreamCipherIsUsed) {
    // ChaCha20 reports the stream mode but takes a nonce: different IVs, different streams.
    std::string key(32, 'k'), a, b;
    ASSERT_EQ(Encrypt("chacha20", key, std::string(16, '1'), "same text", &a), 1);
    ASSERT_EQ(Encrypt("chacha20", key, std::string(16, '2'), "same text", &b), 1);
    EXPECT_NE(a, b);
    // A five-byte nonce is refused rather than padded or cut.
    EXPECT_EQ(Encrypt("chacha20", key, "short", "same text", &a), 0);
    EXPECT_EQ(StoredError(), "Incorrect IV length");
}

TEST_F(CryptoCipherTest, OneShotFailures) {
    const struct {
        const char* cipher;
        std::string key, iv, plaintext;
        const char* error;
    } cases[] = {
        {"nosuch", "k", "i", "", "Empty plaintext value"},
        {"nosuch", "k", "i", "x", "Unsupported cipher"},
        {"aes-128-cbc", "short", kIv16, "x", "Incorrect key length"},
        {"aes-128-cbc", kKey16, "8 bytes!", "x", "Incorrect IV length"},
    };
    // The empty-plaintext check comes before the cipher lookup: "nosuch" with empty text reports
    // the empty plaintext, and with "x" the unknown cipher.
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(Encrypt(c.cipher, c.key, c.iv, c.plaintext, &out), 0);
        EXPECT_EQ(StoredError(), c.error);
    }
    std::string encrypted, decrypted;
    ASSERT_EQ(Encrypt("aes-128-cbc", kKey16, kIv16, "secret", &encrypted), 1);
    encrypted.back() ^= 1;  // bad padding
    // A padding failure returns 0, leaves the output as it was and stores no error.
    EXPECT_EQ(Decrypt("aes-128-cbc", kKey16, kIv16, encrypted, &decrypted), 0);
    EXPECT_EQ(decrypted, "unchanged");
    EXPECT_FALSE(HasStoredError());
}

// Under the sanitizer build this shows that no cipher writes outside the block the one-shot rows
// give it, key wrapping included, at lengths around the block sizes.
TEST_F(CryptoCipherTest, EveryResolvableCipherStaysInsideItsOutputBlock) {
    std::set<std::string> names = ResolvableCipherNames();
    // The size check and the two wrap names guard against a lookup that finds too few ciphers,
    // which would let the loop pass while proving little.
    ASSERT_GT(names.size(), 100u);
    ASSERT_TRUE(names.count("id-aes128-wrap-pad"));
    ASSERT_TRUE(names.count("des3-wrap"));
    for (const std::string& name : names) {
        const EVP_CIPHER* cipher = EVP_get_cipherbyname(name.c_str());
        // AEAD ciphers must be refused by the one-shot rows for any non-empty plaintext; length 0
        // is not asserted, since the empty-plaintext check applies first.
        bool aead = (EVP_CIPHER_get_flags(cipher) & EVP_CIPH_FLAG_AEAD_CIPHER) != 0;
        std::string key = Pattern(EVP_CIPHER_get_key_length(cipher), 11);
        std::string iv = Pattern(EVP_CIPHER_get_iv_length(cipher), 5);
        for (int length : {0, 1, 7, 8, 9, 15, 16, 17, 33}) {
            std::string plaintext = Pattern(length, 3), encrypted, decrypted;
            // The lengths sit around the 8- and 16-byte block sizes, and an encryption a cipher
            // refuses is allowed here.
            int r = Encrypt(name, key, iv, plaintext, &encrypted);
            if (aead && length > 0) {
                EXPECT_EQ(r, 0) << name;
                EXPECT_EQ(StoredError(), kUseAuthenticatedRows) << name;
            }
            // Only encryptions that succeed must decrypt back to the same plaintext.
            if (r == 1) {
                EXPECT_EQ(Decrypt(name, key, iv, encrypted, &decrypted), 1)
                    << name << " " << length;
                EXPECT_EQ(decrypted, plaintext) << name << " " << length;
            }
            // The result is ignored: decrypting the plaintext as if it were ciphertext drives each
            // cipher's decrypt path with odd lengths, for the sanitizer to watch.
            Decrypt(name, key, iv, plaintext, &decrypted);
        }
    }
    // Key wrapping works, with its own expansion: RFC 5649 pads to 8 bytes and adds 8, RFC 3217
    // adds 16.
    const struct {
        const char* cipher;
        int length, wrapped;
    } wraps[] = {{"id-aes128-wrap-pad", 1, 16}, {"id-aes256-wrap", 16, 24}, {"des3-wrap", 8, 24}};
    for (const auto& w : wraps) {
        const EVP_CIPHER* cipher = EVP_get_cipherbyname(w.cipher);
        std::string key = Pattern(EVP_CIPHER_get_key_length(cipher), 11);
        std::string iv = Pattern(EVP_CIPHER_get_iv_length(cipher), 5);
        std::string plaintext = Pattern(w.length, 3), encrypted, decrypted;
        ASSERT_EQ(Encrypt(w.cipher, key, iv, plaintext, &encrypted), 1) << w.cipher;
        EXPECT_EQ(encrypted.size(), static_cast<size_t>(w.wrapped)) << w.cipher;
        ASSERT_EQ(Decrypt(w.cipher, key, iv, encrypted, &decrypted), 1) << w.cipher;
        EXPECT_EQ(decrypted, plaintext) << w.cipher;
    }
}

// Each AEAD cipher is refused in both directions with the same error, even though its key and
// nonce lengths are correct.
TEST_F(CryptoCipherTest, OneShotRowsRefuseAuthenticatedCiphers) {
    const struct {
        const char* cipher;
        int key, iv;
    } cases[] = {
        {"chacha20-poly1305", 32, 12},
        {"aes-128-gcm", 16, 12},
        {"aes-256-ccm", 32, 12},
        {"aes-128-ocb", 16, 12},
    };
    for (const auto& c : cases) {
        std::string key = Pattern(c.key, 1), iv = Pattern(c.iv, 2), out;
        EXPECT_EQ(Encrypt(c.cipher, key, iv, "attack at dawn", &out), 0) << c.cipher;
        EXPECT_EQ(StoredError(), kUseAuthenticatedRows) << c.cipher;
        // Without a tag to check, any bytes would decrypt to something.
        EXPECT_EQ(Decrypt(c.cipher, key, iv, "forged bytes of any length", &out), 0) << c.cipher;
        EXPECT_EQ(out, "unchanged");
        EXPECT_EQ(StoredError(), kUseAuthenticatedRows) << c.cipher;
    }
}

TEST_F(CryptoCipherTest, AuthenticatedVectors) {
    const struct {
        const char* cipher;
        // No padding is added, so each ciphertext has the plaintext's length, five bytes for
        // "hello"; the GCM tags are 16 bytes and the CCM tag 12.
        std::string key, iv, aad, plaintext, ciphertext, tag;
    } cases[] = {
        {"aes-128-gcm", kZero16, kZero12, "", "hello", "6bedb6a20f",
         "fc05f3475d29034caa1cc8fa3628c39f"},
        // NIST GCM test case 2.
        {"aes-128-gcm", kZero16, kZero12, "", kZero16, "0388dace60b6a392f328c2b971b2fe78",
         "ab6e47d42cec13bdf53a67b21257bddf"},
        {"aes-128-ccm", kZero16, kZero12, "", "hello", "06a233de8d", "c8748e443b77196d961c047d"},
    };
    for (const auto& c : cases) {
        std::string encrypted, tag, decrypted;
        ASSERT_EQ(EncryptAuth(c.cipher, c.key, c.iv, c.aad, c.plaintext, &encrypted, &tag), 1);
        EXPECT_EQ(Hex(encrypted), c.ciphertext) << c.cipher;
        EXPECT_EQ(Hex(tag), c.tag) << c.cipher;
        // The tag returned by encryption is fed back with the same empty additional data.
        ASSERT_EQ(DecryptAuth(c.cipher, c.key, c.iv, c.aad, tag, encrypted, &decrypted), 1);
        EXPECT_EQ(decrypted, c.plaintext);
    }
}

TEST_F(CryptoCipherTest, AuthenticationCoversDataAdditionalDataAndTag) {
    // All three ciphers take the 12-byte nonce, and each key length comes from the info row.
    for (const char* cipher : {"aes-256-gcm", "aes-128-ccm", "chacha20-poly1305"}) {
        std::string key(
            static_cast<size_t>(Call("crypto_cipher_key_length", {Var(cipher)}).Integer()), 'K');
        std::string iv(12, 'N'), encrypted, tag, decrypted;
        ASSERT_EQ(EncryptAuth(cipher, key, iv, "header", "a longer message body", &encrypted, &tag),
                  1)
            << cipher;
        ASSERT_EQ(DecryptAuth(cipher, key, iv, "header", tag, encrypted, &decrypted), 1) << cipher;
        EXPECT_EQ(decrypted, "a longer message body");
        // One flipped bit in the tag or in the ciphertext, or different additional data, must each
        // make decryption fail.
        std::string bad_tag = tag, bad_data = encrypted;
        bad_tag[0] ^= 1;
        bad_data[3] ^= 1;
        EXPECT_EQ(DecryptAuth(cipher, key, iv, "header", bad_tag, encrypted, &decrypted), 0);
        EXPECT_EQ(DecryptAuth(cipher, key, iv, "header", tag, bad_data, &decrypted), 0);
        EXPECT_EQ(DecryptAuth(cipher, key, iv, "other", tag, encrypted, &decrypted), 0);
        // None of the three failed decryptions wrote to the output.
        EXPECT_EQ(decrypted, "unchanged") << cipher;
        // A cut tag would be easier to guess; only the full length is accepted.
        EXPECT_EQ(DecryptAuth(cipher, key, iv, "header", tag.substr(0, 1), encrypted, &decrypted),
                  0);
        EXPECT_EQ(StoredError(), "Incorrect tag length");
    }
}

// Every case uses the same 12-byte zero nonce, so each refusal comes from the name, the key length
// or the kind of cipher.
TEST_F(CryptoCipherTest, AuthenticatedFailures) {
    const struct {
        const char* cipher;
        std::string key;
        const char* error;
    } cases[] = {
        {"nosuch", kKey16, "Unsupported cipher"},
        {"aes-128-gcm", "short", "Incorrect key length"},
        {"aes-128-cbc", kKey16, "Cipher does not support authenticated operation"},
        // Authenticated, but for TLS records only.
        {"rc4-hmac-md5", kKey16, "Cipher does not support authenticated operation"},
        {"aes-128-cbc-hmac-sha1", kKey16, "Cipher does not support authenticated operation"},
    };
    for (const auto& c : cases) {
        std::string encrypted, tag;
        EXPECT_EQ(EncryptAuth(c.cipher, c.key, kZero12, "", "x", &encrypted, &tag), 0);
        EXPECT_EQ(StoredError(), c.error);
    }
}

}  // namespace
