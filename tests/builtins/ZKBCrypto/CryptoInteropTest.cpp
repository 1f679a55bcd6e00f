// The crypto library against independent implementations: expected values come at test time
// from the `openssl` command line and from Python's `cryptography` package, both ways where a
// value can be made on either side.
#include <string>
#include <vector>

#include "tests/builtins/ZKBCrypto/CryptoTest.h"

namespace {

class CryptoInteropTest : public CryptoTest {
   protected:
    // The standard output of a command line; the test fails when the command does.
    std::string Tool(const std::string& command) {
        std::string output;
        EXPECT_EQ(RunCommand(command, &output), 0) << command;
        return output;
    }
    // The output's lines.
    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            lines.push_back(text.substr(start, end - start));
        }
        return lines;
    }

    TempDir work_;  // files the tools read and write
};

// Python's ChaCha20Poly1305 decrypts what the library encrypted (ciphertext then tag) and
// encrypts a message of its own for the library to decrypt.
const char kChaChaPoly[] =
    "import sys\n"
    "from cryptography.hazmat.primitives.ciphers.aead import ChaCha20Poly1305 as C\n"
    "k, n, a, p, c = (bytes.fromhex(x) for x in sys.argv[1:])\n"
    "print(C(k).decrypt(n, c, a).hex())\n"
    "print(C(k).encrypt(n, p, a).hex())\n";

TEST_F(CryptoInteropTest, ChaCha20Poly1305BothWaysWithPython) {
    const struct {
        std::string aad, plaintext;
    } cases[] = {
        {"", "x"},
        {"header", std::string(150, 'm')},
        {"only additional data", ""},
    };
    std::string key = Unhex("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f");
    std::string nonce = Unhex("070000004041424344454647");
    for (const auto& c : cases) {
        Variable* encrypted = Var();
        Variable* tag = Var();
        ASSERT_EQ(Call("crypto_evp_encrypt_auth", {Var("chacha20-poly1305"), Var(key), Var(nonce),
                                                   Var(c.aad), Var(c.plaintext), encrypted, tag})
                      .Integer(),
                  1);
        EXPECT_EQ(Text(tag).size(), 16u);
        std::string theirs_plaintext = "python's own " + c.plaintext;
        std::vector<std::string> lines = Lines(Tool(
            "/usr/bin/python3 -c '" + std::string(kChaChaPoly) + "' " + Hex(key) + " " +
            Hex(nonce) + " '" + Hex(c.aad) + "' " + Hex(theirs_plaintext) + " " +
            Hex(Text(encrypted) + Text(tag))));
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], Hex(c.plaintext));
        std::string theirs = Unhex(lines[1]);
        ASSERT_GE(theirs.size(), 16u);
        Variable* decrypted = Var();
        EXPECT_EQ(Call("crypto_evp_decrypt_auth",
                       {Var("chacha20-poly1305"), Var(key), Var(nonce), Var(c.aad),
                        Var(theirs.substr(theirs.size() - 16)),
                        Var(theirs.substr(0, theirs.size() - 16)), decrypted})
                      .Integer(),
                  1);
        EXPECT_EQ(Text(decrypted), theirs_plaintext);
    }
}

}  // namespace
