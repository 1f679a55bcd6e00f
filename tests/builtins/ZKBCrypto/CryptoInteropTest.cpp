// The crypto library against independent implementations: expected values come at test time
// from the `openssl` command line, and for the authenticated ciphers, which `openssl enc` does not
// offer, from Python's `cryptography` package; both ways wherever a value can be made on either
// side.
#include <openssl/objects.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/builtins/ZKBCrypto/CryptoTest.h"

namespace {

// n bytes of every value, starting at seed.
std::string Pattern(size_t n, int seed) {
    std::string bytes;
    for (size_t i = 0; i < n; i++) bytes += static_cast<char>(static_cast<int>(i) * 29 + seed);
    return bytes;
}

// n letters, a to z over and over, starting at the offset: a passphrase without NUL bytes.
std::string Letters(size_t n, int offset) {
    std::string text;
    for (size_t i = 0; i < n; i++) text += static_cast<char>('a' + (i + offset) % 26);
    return text;
}

// Lowercase hexadecimal text without the ':' that some openssl commands put between bytes.
std::string PlainHex(const std::string& text) {
    std::string hex;
    for (char c : text) {
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) hex += c;
    }
    return hex;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

// What follows `key` on the line that holds it, up to the line's end.
std::string After(const std::string& text, const std::string& key) {
    size_t at = text.find(key);
    if (at == std::string::npos) return "";
    at += key.size();
    return text.substr(at, text.find('\n', at) - at);
}

class CryptoInteropTest : public CryptoTest {
   protected:
    // Runs a command line in the work directory; its standard output. The test fails when the
    // command does.
    std::string Tool(const std::string& command) {
        std::string output;
        EXPECT_EQ(RunShell("cd " + ShellQuote(work_.Path()) + " && " + command, &output), 0)
            << command;
        return output;
    }
    // Runs an openssl command with both providers, as the engine loads them.
    std::string OpenSSL(const std::string& command, const std::string& options = "") {
        size_t space = command.find(' ');
        return Tool("openssl " + command.substr(0, space) + " -provider default -provider legacy" +
                    (space == std::string::npos ? "" : command.substr(space)) + options +
                    " 2>>tool-errors.txt");
    }
    std::string Put(const std::string& name, const std::string& bytes) {
        work_.Write(name, bytes);
        return name;
    }
    std::string Get(const std::string& name) { return TempDir::Read(work_ / name); }

    // A CA (ca.pem, ca.key) and a leaf certificate it signed (leaf.pem, leaf.key, serial 1A2B)
    // with a UTF-8 subject and the usual extensions; RSA keys of 1024 bits keep it quick.
    void MakeCertificates() {
        Put("ext.cnf",
            "basicConstraints=critical,CA:FALSE\n"
            "keyUsage=digitalSignature,keyEncipherment\n"
            "extendedKeyUsage=serverAuth,clientAuth,emailProtection\n"
            "subjectAltName=DNS:zirk.example,IP:127.0.0.1\n"
            "subjectKeyIdentifier=hash\n"
            "authorityKeyIdentifier=keyid\n");
        Tool(
            "openssl req -x509 -newkey rsa:1024 -nodes -keyout ca.key -out ca.pem -days 2"
            " -subj '/CN=Zirk Test Root/O=Acme' 2>>tool-errors.txt");
        Tool(
            "openssl req -new -newkey rsa:1024 -nodes -keyout leaf.key -out leaf.csr -utf8"
            " -subj '/C=CH/L=Zürich/O=Bäckerei Müller/CN=ünïcødé.example' 2>>tool-errors.txt");
        Tool(
            "openssl x509 -req -in leaf.csr -CA ca.pem -CAkey ca.key -set_serial 0x1a2b -days 2"
            " -extfile ext.cnf -out leaf.pem 2>>tool-errors.txt");
    }
    int LoadCertificate(const std::string& pem) {
        Variable* handle = Var();
        EXPECT_EQ(Call("x509_load_mem", {Var(pem), handle}).Integer(), 1);
        return handle->ValueInteger();
    }

    TempDir work_;
};

TEST_F(CryptoInteropTest, DigestsAndHmacsByName) {
    const std::string messages[] = {"", "abc", Pattern(1000, 7)};
    for (int i = 0; i < 3; i++) Put("m" + std::to_string(i), messages[i]);
    // Longer than every digest's block, so that HMAC hashes it first.
    const std::string key = Pattern(150, 3);
    const char* const kNames[] = {"md5",      "sha1",      "sha224",     "sha256",
                                  "sha384",   "sha512",    "sha512-224", "sha512-256",
                                  "sha3-224", "sha3-512",  "blake2b512", "blake2s256",
                                  "sm3",      "ripemd160", "md4",        "whirlpool"};
    for (const char* name : kNames) {
        std::vector<std::string> digests =
            Lines(OpenSSL("dgst -" + std::string(name) + " -r m0 m1 m2"));
        std::vector<std::string> hmacs =
            Lines(OpenSSL("dgst -" + std::string(name) + " -mac HMAC -macopt hexkey:" + Hex(key) +
                          " -r m0 m1 m2"));
        ASSERT_EQ(digests.size(), 3u) << name;
        ASSERT_EQ(hmacs.size(), 3u) << name;
        for (int i = 0; i < 3; i++) {
            std::string digest = digests[i].substr(0, digests[i].find(' '));
            std::string hmac = hmacs[i].substr(0, hmacs[i].find(' '));
            Variable* out = Var();
            ASSERT_EQ(Call("crypto_evp_digest", {Var(name), Var(messages[i]), out}).Integer(), 1)
                << name;
            EXPECT_EQ(Hex(Text(out)), digest) << name << " m" << i;
            ASSERT_EQ(
                Call("crypto_evp_hmac", {Var(name), Var(key), Var(messages[i]), out}).Integer(), 1)
                << name;
            EXPECT_EQ(Hex(Text(out)), hmac) << name << " m" << i;
            // The rows of fixed digests agree with the rows by name.
            std::string fixed = name;
            if (fixed == "md5") {
                EXPECT_EQ(Call("crypto_md5", {Var(messages[i])}).Text(), digest);
            }
            if (fixed == "md5" || fixed == "sha1" || fixed == "sha256") {
                if (fixed != "md5") {
                    Call("crypto_" + fixed, {Var(messages[i]), Var("hex"), out});
                    EXPECT_EQ(Text(out), digest) << name;
                }
                Call("crypto_hmac_" + fixed, {Var(messages[i]), Var(key), Var("hex"), out});
                EXPECT_EQ(Text(out), hmac) << name;
            }
        }
    }
}

TEST_F(CryptoInteropTest, KeyDerivation) {
    const struct {
        const char* digest;
        std::string password, salt;
        int iterations, length;
    } pbkdf2[] = {
        {"sha1", "password", "salt", 2, 20},
        {"sha256", "pw", Pattern(16, 1), 1000, 64},
        {"sha512", Pattern(200, 9), "salt", 3, 100},
        {"sha3-256", "password", Pattern(33, 2), 5, 50},
        {"md5", "", "s", 1, 33},
    };
    for (const auto& c : pbkdf2) {
        std::string expected = PlainHex(
            OpenSSL("kdf -keylen " + std::to_string(c.length) + " -kdfopt digest:" + c.digest +
                    " -kdfopt hexpass:" + Hex(c.password) + " -kdfopt hexsalt:" + Hex(c.salt) +
                    " -kdfopt iter:" + std::to_string(c.iterations) + " PBKDF2"));
        Variable* key = Var();
        ASSERT_EQ(Call("crypto_pbkdf2", {Var(c.digest), Var(c.password), Var(c.salt),
                                         Int(c.iterations), Int(c.length), key})
                      .Integer(),
                  1)
            << c.digest;
        EXPECT_EQ(Hex(Text(key)), expected) << c.digest;
    }
    // With one iteration, PBKDF1 is the first key that `openssl enc` derives from a passphrase
    // and an 8-byte salt.
    for (const char* digest : {"md5", "sha1"}) {
        std::string salt = Pattern(8, 5);
        std::string expected =
            PlainHex(After(OpenSSL("enc -aes-128-cbc -md " + std::string(digest) + " -S " +
                                   Hex(salt) + " -pass pass:secret -P"),
                           "key="));
        Variable* key = Var();
        ASSERT_EQ(
            Call("crypto_pbkdf1", {Var(digest), Var("secret"), Var(salt), Int(1), Int(16), key})
                .Integer(),
            1);
        EXPECT_EQ(Hex(Text(key)), expected) << digest;
    }
}

TEST_F(CryptoInteropTest, OneShotCiphersBothWays) {
    const char* const kCiphers[] = {
        "aes-128-cbc", "aes-192-ecb",  "aes-256-ctr", "aes-128-cfb",      "aes-128-cfb8",
        "aes-256-ofb", "des-ede3-cbc", "des-cbc",     "camellia-256-cbc", "aria-128-cbc",
        "sm4-cbc",     "chacha20",     "bf-cbc",      "cast5-cbc",        "rc4"};
    for (const char* cipher : kCiphers) {
        int key_length = Call("crypto_cipher_key_length", {Var(cipher)}).Integer();
        int iv_length = Call("crypto_cipher_iv_length", {Var(cipher)}).Integer();
        ASSERT_GT(key_length, 0) << cipher;
        std::string key = Pattern(static_cast<size_t>(key_length), 11);
        std::string iv = Pattern(static_cast<size_t>(iv_length), 5);
        std::string options = " -K " + Hex(key) + (iv.empty() ? "" : " -iv " + Hex(iv));
        for (size_t length : {1, 16, 33}) {
            std::string plaintext = Pattern(length, static_cast<int>(length));
            Variable* encrypted = Var();
            ASSERT_EQ(Call("crypto_evp_encrypt",
                           {Var(cipher), Var(key), Var(iv), Var(plaintext), encrypted})
                          .Integer(),
                      1)
                << cipher;
            Put("ours", Text(encrypted));
            EXPECT_EQ(OpenSSL("enc -d -" + std::string(cipher) + options + " -in ours"), plaintext)
                << cipher << " " << length;
            Put("plain", plaintext);
            std::string theirs = OpenSSL("enc -" + std::string(cipher) + options + " -in plain");
            EXPECT_EQ(Hex(theirs), Hex(Text(encrypted))) << cipher << " " << length;
            Variable* decrypted = Var();
            ASSERT_EQ(
                Call("crypto_evp_decrypt", {Var(cipher), Var(key), Var(iv), Var(theirs), decrypted})
                    .Integer(),
                1)
                << cipher;
            EXPECT_EQ(Text(decrypted), plaintext) << cipher << " " << length;
        }
    }
}

// For each line "cipher,key,nonce,aad,plaintext,sealed" (hex fields), Python opens what the
// library sealed (ciphertext then tag) and seals the plaintext reversed; it prints both, hex.
const char kAead[] =
    "import sys\n"
    "from cryptography.hazmat.primitives.ciphers import aead\n"
    "for line in sys.stdin:\n"
    "    name, k, n, a, p, c = (bytes.fromhex(x) for x in line.strip().split(','))\n"
    "    name = name.decode()\n"
    "    if name.endswith('gcm'): box = aead.AESGCM(k)\n"
    "    elif name.endswith('ccm'): box = aead.AESCCM(k, tag_length=12)\n"
    "    else: box = aead.ChaCha20Poly1305(k)\n"
    "    print(box.decrypt(n, c, a).hex() + ',' + box.encrypt(n, p[::-1], a).hex())\n";

TEST_F(CryptoInteropTest, AuthenticatedCiphersBothWaysWithPython) {
    const struct {
        std::string aad, plaintext;
    } messages[] = {{"", "x"}, {"header", Pattern(150, 1)}, {"only additional data", ""}};
    const struct {
        const char* cipher;
        size_t key, nonce, tag;
    } ciphers[] = {{"aes-128-gcm", 16, 12, 16},
                   {"aes-256-gcm", 32, 16, 16},
                   {"aes-128-ccm", 16, 12, 12},
                   {"aes-192-ccm", 24, 8, 12},
                   {"chacha20-poly1305", 32, 12, 16}};
    std::string lines;
    for (const auto& c : ciphers) {
        for (const auto& m : messages) {
            std::string key = Pattern(c.key, 3), nonce = Pattern(c.nonce, 4);
            Variable* encrypted = Var();
            Variable* tag = Var();
            ASSERT_EQ(
                Call("crypto_evp_encrypt_auth", {Var(c.cipher), Var(key), Var(nonce), Var(m.aad),
                                                 Var(m.plaintext), encrypted, tag})
                    .Integer(),
                1)
                << c.cipher;
            EXPECT_EQ(Text(tag).size(), c.tag);
            lines += Hex(c.cipher) + "," + Hex(key) + "," + Hex(nonce) + "," + Hex(m.aad) + "," +
                     Hex(m.plaintext) + "," + Hex(Text(encrypted) + Text(tag)) + "\n";
        }
    }
    Put("cases", lines);
    std::vector<std::string> answers =
        Lines(Tool("/usr/bin/python3 -c \"" + std::string(kAead) + "\" < cases"));
    ASSERT_EQ(answers.size(), std::size(ciphers) * std::size(messages));
    size_t i = 0;
    for (const auto& c : ciphers) {
        for (const auto& m : messages) {
            const std::string& answer = answers[i++];
            std::string opened = answer.substr(0, answer.find(','));
            std::string sealed = Unhex(answer.substr(answer.find(',') + 1));
            EXPECT_EQ(opened, Hex(m.plaintext)) << c.cipher;
            ASSERT_GE(sealed.size(), c.tag);
            std::string ciphertext = sealed.substr(0, sealed.size() - c.tag);
            Variable* decrypted = Var();
            EXPECT_EQ(
                Call("crypto_evp_decrypt_auth",
                     {Var(c.cipher), Var(Pattern(c.key, 3)), Var(Pattern(c.nonce, 4)), Var(m.aad),
                      Var(sealed.substr(ciphertext.size())), Var(ciphertext), decrypted})
                    .Integer(),
                1)
                << c.cipher;
            EXPECT_EQ(Text(decrypted), std::string(m.plaintext.rbegin(), m.plaintext.rend()))
                << c.cipher;
        }
    }
}

TEST_F(CryptoInteropTest, RsaBothWaysWithKeysOpenSSLMade) {
    OpenSSL("genrsa -out key.pem 1024");
    OpenSSL("rsa -in key.pem -RSAPublicKey_out -out rsapublic.pem");
    OpenSSL("rsa -in key.pem -pubout -out public.pem");
    Variable* private_rsa = Var();
    Variable* public_rsa = Var();
    ASSERT_EQ(
        Call("rsa_load_privatekey_mem", {Var(Get("key.pem")), private_rsa, Var("")}).Integer(), 1);
    ASSERT_EQ(Call("rsa_load_publickey_mem", {Var(Get("rsapublic.pem")), public_rsa}).Integer(), 1);
    const std::string message = "a message of some forty bytes, or so...";
    Put("message", message);
    const char* kOaep = " -pkeyopt rsa_padding_mode:oaep";
    const struct {
        const char* row;
        bool private_key, ours_first;
        std::string openssl;
    } cases[] = {
        // The library makes, openssl reads.
        {"rsa_public_encrypt", false, true, "pkeyutl -decrypt -inkey key.pem"},
        {"rsa_public_encrypt_oaep", false, true,
         std::string("pkeyutl -decrypt -inkey key.pem") + kOaep},
        {"rsa_private_encrypt", true, true, "pkeyutl -verifyrecover -pubin -inkey public.pem"},
        // openssl makes, the library reads.
        {"rsa_private_decrypt", true, false, "pkeyutl -encrypt -pubin -inkey public.pem"},
        {"rsa_private_decrypt_oaep", true, false,
         std::string("pkeyutl -encrypt -pubin -inkey public.pem") + kOaep},
        {"rsa_public_decrypt", false, false, "pkeyutl -sign -inkey key.pem"},
    };
    for (const auto& c : cases) {
        Variable* rsa = c.private_key ? private_rsa : public_rsa;
        Variable* out = Var();
        if (c.ours_first) {
            ASSERT_EQ(Call(c.row, {rsa, Var(message), out}).Integer(), 1) << c.row;
            Put("ours", Text(out));
            EXPECT_EQ(OpenSSL(c.openssl + " -in ours"), message) << c.row;
        } else {
            std::string theirs = OpenSSL(c.openssl + " -in message");
            ASSERT_EQ(Call(c.row, {rsa, Var(theirs), out}).Integer(), 1) << c.row;
            EXPECT_EQ(Text(out), message) << c.row;
        }
    }
    // Signatures: PKCS#1 v1.5 ones are the same on both sides; PSS ones verify across.
    Variable* private_key = Var();
    Variable* public_key = Var();
    ASSERT_EQ(Call("evp_pkey_load_mem", {Var(Get("key.pem")), Var("pem"), Var(""), private_key})
                  .Integer(),
              1);
    ASSERT_EQ(Call("evp_pkey_load_pubkey_mem", {Var(Get("public.pem")), Var("pem"), public_key})
                  .Integer(),
              1);
    const struct {
        const char* digest;
        const char* control;  // null: the rows without a control string
        std::string sigopt;
        bool deterministic;
    } signatures[] = {
        {"sha1", nullptr, "", true},
        {"sha256", nullptr, "", true},
        {"sha512", nullptr, "", true},
        {"sha256", "rsa_padding_mode=pss,rsa_pss_saltlen=-1",
         " -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:-1", false},
    };
    for (const auto& s : signatures) {
        std::string dgst = "dgst -" + std::string(s.digest) + s.sigopt;
        std::string theirs = OpenSSL(dgst + " -sign key.pem message");
        Variable* ours = Var();
        if (s.control) {
            ASSERT_EQ(Call("crypto_evp_sign_ctrl",
                           {Var(s.digest), private_key, Var(s.control), Var(message), ours})
                          .Integer(),
                      1);
            EXPECT_EQ(Call("crypto_evp_verify_ctrl",
                           {Var(s.digest), public_key, Var(s.control), Var(message), Var(theirs)})
                          .Integer(),
                      1);
        } else {
            ASSERT_EQ(
                Call("crypto_evp_sign", {Var(s.digest), private_key, Var(message), ours}).Integer(),
                1);
            EXPECT_EQ(
                Call("crypto_evp_verify", {Var(s.digest), public_key, Var(message), Var(theirs)})
                    .Integer(),
                1);
        }
        if (s.deterministic) {
            EXPECT_EQ(Hex(Text(ours)), Hex(theirs)) << s.digest;
        }
        Put("signature", Text(ours));
        EXPECT_EQ(OpenSSL(dgst + " -verify public.pem -signature signature message"),
                  "Verified OK\n")
            << s.digest;
    }
    // rsa_sign and rsa_verify are SHA-1 PKCS#1 v1.5.
    Variable* signature = Var();
    ASSERT_EQ(Call("rsa_sign", {private_rsa, Var(message), signature}).Integer(), 1);
    EXPECT_EQ(Hex(Text(signature)), Hex(OpenSSL("dgst -sha1 -sign key.pem message")));
    EXPECT_EQ(Call("rsa_verify", {public_rsa, Var(message), signature}).Integer(), 1);
}

TEST_F(CryptoInteropTest, CertificateWithExtensionsAndAUtf8Subject) {
    MakeCertificates();
    std::string leaf_pem = Get("leaf.pem");
    int leaf = LoadCertificate(leaf_pem);
    // Names: openssl gives one "longName=value" line each.
    const struct {
        const char* row;
        const char* openssl;
    } names[] = {{"x509_get_subject_name", "-subject"}, {"x509_get_issuer_name", "-issuer"}};
    for (const auto& n : names) {
        std::vector<std::string> lines =
            Lines(OpenSSL("x509 -in leaf.pem -noout -nameopt sep_multiline,lname,utf8 " +
                          std::string(n.openssl)));
        ASSERT_GT(lines.size(), 1u);
        Variable* name = Var();
        ASSERT_EQ(Call(n.row, {Int(leaf), name}).Integer(), 1);
        std::vector<std::string> members;
        for (size_t i = 1; i < lines.size(); i++) {
            std::string line = lines[i].substr(lines[i].find_first_not_of(' '));
            std::string member = line.substr(0, line.find('='));
            members.push_back(member);
            EXPECT_EQ(Text(MemberOf(name, member)), line.substr(line.find('=') + 1)) << n.row;
        }
        std::sort(members.begin(), members.end());
        EXPECT_EQ(MemberNames(name), members) << n.row;
    }
    // Extensions, in order: the object of each and its DER value, as asn1parse shows them.
    std::vector<std::pair<std::string, std::string>> expected;
    std::string object;
    for (const std::string& line : Lines(Tool("openssl asn1parse -in leaf.pem"))) {
        if (line.find("prim: OBJECT") != std::string::npos) {
            object = line.substr(line.find(':', line.find("OBJECT")) + 1);
        } else if (line.find("prim: OCTET STRING") != std::string::npos && !object.empty()) {
            ASN1_OBJECT* oid = OBJ_nid2obj(OBJ_txt2nid(object.c_str()));
            char text[80];
            OBJ_obj2txt(text, sizeof text, oid, 1);
            expected.emplace_back(text, PlainHex(line.substr(line.find("[HEX DUMP]:") + 11)));
            object.clear();
        } else if (line.find("prim: BOOLEAN") == std::string::npos) {
            object.clear();
        }
    }
    ASSERT_EQ(expected.size(), 6u);
    Variable* extensions = Var();
    ASSERT_EQ(Call("x509_get_extensions", {Int(leaf), extensions}).Integer(), 1);
    for (size_t i = 0; i < expected.size(); i++) {
        Variable* extension = ElementOf(extensions, static_cast<int>(i) + 1);
        ASSERT_NE(extension, nullptr);
        EXPECT_EQ(Text(MemberOf(extension, "oid")), expected[i].first);
        EXPECT_EQ(Hex(Text(MemberOf(extension, "data"))), expected[i].second) << expected[i].first;
    }
    EXPECT_EQ(ElementOf(extensions, 7), nullptr);
    // Digests of the certificate and of its key.
    Variable* digest = Var();
    ASSERT_EQ(Call("x509_digest", {Int(leaf), Var("sha256"), digest}).Integer(), 1);
    EXPECT_EQ(Hex(Text(digest)),
              PlainHex(After(OpenSSL("x509 -in leaf.pem -noout -fingerprint -sha256"), "=")));
    ASSERT_EQ(Call("x509_pubkey_digest", {Int(leaf), Var("sha1"), digest}).Integer(), 1);
    EXPECT_EQ(Hex(Text(digest)),
              PlainHex(Lines(OpenSSL("x509 -in leaf.pem -noout -ext subjectKeyIdentifier")).at(1)));
    // Written back as openssl writes it.
    Variable* der = Var();
    ASSERT_EQ(Call("x509_save_mem", {der, Int(leaf), Var("der")}).Integer(), 1);
    EXPECT_EQ(Hex(Text(der)), Hex(OpenSSL("x509 -in leaf.pem -outform DER")));
    // Verification agrees with `openssl verify` for each set of trusted certificates.
    OpenSSL(
        "req -x509 -newkey rsa:1024 -nodes -keyout other.key -out other.pem -days 2"
        " -subj /CN=Other");
    for (const std::string trusted : {"ca.pem", "other.pem"}) {
        std::string output;
        int status = RunShell("cd " + ShellQuote(work_.Path()) + " && openssl verify -CAfile " +
                                  trusted + " leaf.pem 2>>tool-errors.txt",
                              &output);
        EXPECT_EQ(Call("x509_verify", {Int(leaf), Var(Get(trusted))}).Integer(),
                  status == 0 ? 1 : 0)
            << trusted;
        EXPECT_EQ(status == 0, trusted == "ca.pem");
    }
}

TEST_F(CryptoInteropTest, Pkcs7FromOpenSSLSmime) {
    MakeCertificates();
    const std::string content = "the signed content\r\n";
    Put("content", content);
    int ca = LoadCertificate(Get("ca.pem"));
    std::string serial = After(OpenSSL("x509 -in leaf.pem -noout -serial"), "serial=");
    std::string content_digest = Hex(OpenSSL("dgst -sha256 -binary content"));
    const struct {
        const char* format;
        std::string options;
        bool detached;
    } cases[] = {
        {"der", " -outform DER", true},
        {"pem", " -outform PEM", true},
        {"der", " -outform DER -nodetach", false},
    };
    for (const auto& c : cases) {
        std::string signed_data = OpenSSL(
            "smime -sign -binary -in content -signer leaf.pem -inkey leaf.key -certfile ca.pem" +
            c.options);
        Variable* pkcs7 = Var();
        ASSERT_EQ(Call("pkcs7_load_mem", {Var(signed_data), Var(c.format), pkcs7}).Integer(), 1)
            << c.options;
        Variable* certificates = Var();
        EXPECT_EQ(Call("pkcs7_get_certs", {pkcs7, certificates}).Integer(), 2) << c.options;
        Variable* signers = Var();
        ASSERT_EQ(Call("pkcs7_get_signer_info", {pkcs7, signers}).Integer(), 1);
        Variable* signer = ElementOf(signers, 1);
        ASSERT_NE(signer, nullptr);
        EXPECT_EQ(Text(MemberOf(signer, "issuerSerial")), serial);
        EXPECT_EQ(Hex(Text(MemberOf(signer, "messageDigest"))), content_digest);
        EXPECT_EQ(Text(MemberOf(MemberOf(signer, "issuer"), "commonName")), "Zirk Test Root");
        if (c.detached) {
            EXPECT_EQ(Call("pkcs7_verify", {pkcs7, Int(ca), Var(content)}).Integer(), 1);
            EXPECT_EQ(Call("pkcs7_verify", {pkcs7, Int(ca), Var(content + "!")}).Integer(), 0);
        }
    }
}

TEST_F(CryptoInteropTest, Pkcs12FromOpenSSLPkcs12) {
    MakeCertificates();
    std::string fingerprint =
        PlainHex(After(OpenSSL("x509 -in leaf.pem -noout -fingerprint -sha256"), "="));
    Put("message", "sign me");
    std::string signature = Hex(OpenSSL("dgst -sha256 -sign leaf.key message"));
    for (const char* options : {"", " -legacy"}) {
        std::string bundle = OpenSSL(
            "pkcs12 -export -inkey leaf.key -in leaf.pem -certfile ca.pem"
            " -passout pass:secret" +
            std::string(options));
        Variable* key = Var();
        Variable* certificate = Var();
        Variable* authorities = Var();
        ASSERT_EQ(
            Call("pkcs12_load_mem", {Var(bundle), Var("secret"), key, certificate, authorities})
                .Integer(),
            1)
            << options;
        Variable* digest = Var();
        ASSERT_EQ(Call("x509_digest", {certificate, Var("sha256"), digest}).Integer(), 1);
        EXPECT_EQ(Hex(Text(digest)), fingerprint) << options;
        Variable* subject = Var();
        ASSERT_EQ(Call("x509_get_subject_name", {ElementOf(authorities, 1), subject}).Integer(), 1);
        EXPECT_EQ(Text(MemberOf(subject, "commonName")), "Zirk Test Root");
        Variable* ours = Var();
        ASSERT_EQ(Call("crypto_evp_sign", {Var("sha256"), key, Var("sign me"), ours}).Integer(), 1);
        EXPECT_EQ(Hex(Text(ours)), signature) << options;
        EXPECT_EQ(
            Call("pkcs12_load_mem", {Var(bundle), Var("wrong"), Var(), Var(), Var()}).Integer(), 0);
    }
}

}  // namespace

// Writes (write) or reads (read) an encrypted PKCS#8 RSA key at argv[2] with the passphrase in
// the file argv[3]; prints the key's PKCS#1 public PEM either way.
const char kPassphraseKeys[] =
    "import sys\n"
    "from cryptography.hazmat.primitives import serialization as s\n"
    "from cryptography.hazmat.primitives.asymmetric import rsa\n"
    "mode, path, pw = sys.argv[1], sys.argv[2], open(sys.argv[3], 'rb').read()\n"
    "if mode == 'read':\n"
    "    key = s.load_pem_private_key(open(path, 'rb').read(), pw)\n"
    "else:\n"
    "    key = rsa.generate_private_key(public_exponent=65537, key_size=1024)\n"
    "    open(path, 'wb').write(key.private_bytes(s.Encoding.PEM, s.PrivateFormat.PKCS8,\n"
    "                                             s.BestAvailableEncryption(pw)))\n"
    "sys.stdout.write(key.public_key().public_bytes(s.Encoding.PEM,\n"
    "                                               s.PublicFormat.PKCS1).decode())\n";

// Passphrases at the longest that Python's cryptography takes (1023 bytes) both ways, and past
// the longest OpenSSL reads a key back with (1024): a key saved under a longer one could never
// be loaded, and a longer one given to a load must not be cut to fit.
TEST_F(CryptoInteropTest, LongPassphrasesBothWaysWithPython) {
    Put("keys.py", kPassphraseKeys);
    const std::string python = "/usr/bin/python3 keys.py ";
    const std::string fits = Letters(1023, 0);
    Put("fits", fits);
    Variable* public_pem = Var();
    Variable* private_pem = Var();
    ASSERT_EQ(Call("rsa_generate_keypair_mem",
                   {public_pem, private_pem, Int(1024), Int(65537), Var(fits)})
                  .Integer(),
              1);
    Put("ours.pem", Text(private_pem));
    EXPECT_EQ(Tool(python + "read ours.pem fits"), Text(public_pem));

    std::string theirs_public = Tool(python + "write theirs.pem fits");
    std::string theirs = Get("theirs.pem");
    Variable* rsa = Var();
    ASSERT_EQ(Call("rsa_load_privatekey_mem", {Var(theirs), rsa, Var(fits)}).Integer(), 1);
    Variable* signature = Var();
    ASSERT_EQ(Call("rsa_sign", {rsa, Var("m"), signature}).Integer(), 1);
    Variable* public_key = Var();
    ASSERT_EQ(Call("rsa_load_publickey_mem", {Var(theirs_public), public_key}).Integer(), 1);
    EXPECT_EQ(Call("rsa_verify", {public_key, Var("m"), signature}).Integer(), 1);
    EXPECT_EQ(Call("evp_pkey_load_mem", {Var(theirs), Var("pem"), Var(fits), Var()}).Integer(), 1);

    // 1024 bytes still load; a byte more is refused by every save and every load, even where
    // its first 1024 bytes are the key's passphrase.
    const std::string longest = Letters(1024, 5);
    const std::string over = longest + "x";
    Variable* saved = Var();
    ASSERT_EQ(Call("rsa_save_privatekey_mem", {saved, rsa, Var(longest)}).Integer(), 1);
    EXPECT_EQ(Call("rsa_load_privatekey_mem", {saved, Var(), Var(longest)}).Integer(), 1);
    const std::string refused = "Passphrase longer than 1024 bytes";
    Variable* unchanged = Var("unchanged");
    EXPECT_EQ(Call("rsa_save_privatekey_mem", {unchanged, rsa, Var(over)}).Integer(), 0);
    EXPECT_EQ(StoredError(), refused);
    EXPECT_EQ(Call("rsa_generate_keypair_mem", {Var(), unchanged, Int(1024), Int(3), Var(over)})
                  .Integer(),
              0);
    EXPECT_EQ(StoredError(), refused);
    EXPECT_EQ(Text(unchanged), "unchanged");
    EXPECT_EQ(Call("rsa_load_privatekey_mem", {saved, Var(), Var(over)}).Integer(), 0);
    EXPECT_EQ(StoredError(), refused);
    EXPECT_EQ(Call("evp_pkey_load_mem", {Var(Text(saved)), Var("pem"), Var(over), Var()}).Integer(),
              0);
    EXPECT_EQ(StoredError(), refused);
    // An unencrypted key needs no passphrase: a long one given with it is not asked for.
    Tool(
        "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out plain.pem "
        "2>>tool-errors.txt");
    EXPECT_EQ(
        Call("evp_pkey_load_mem", {Var(Get("plain.pem")), Var("pem"), Var(over), Var()}).Integer(),
        1);
}
