// The bound on the password-based key derivations a key or a bundle names: encrypted PKCS#8
// keys (PBKDF2 and scrypt) and PKCS#12 bundles (key bags, encrypted data and the MAC) whose
// counts add up to more than 4,000,000 are refused before OpenSSL runs them.
#include <openssl/pem.h>
#include <openssl/pkcs12.h>

#include <string>

#include "tests/builtins/ZKBCrypto/CryptoTest.h"
#include "tests/builtins/ZKBCrypto/TestPki.h"

namespace {

constexpr char kRefused[] = "The key derivation asks for more than 4000000 iterations";

// Replaces every occurrence of the bytes.
std::string Patched(std::string der, const std::string& from, const std::string& to) {
    EXPECT_EQ(from.size(), to.size());
    size_t found = 0;
    for (size_t at = der.find(from); at != std::string::npos; at = der.find(from, at + 1)) {
        der.replace(at, to.size(), to);
        found++;
    }
    EXPECT_GT(found, 0u);
    return der;
}

std::string Pem(const std::string& der) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio(bio, "ENCRYPTED PRIVATE KEY", "",
                  reinterpret_cast<const unsigned char*>(der.data()),
                  static_cast<long>(der.size()));
    char* data = nullptr;
    long length = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<size_t>(length));
    BIO_free(bio);
    return pem;
}

// The key as encrypted PKCS#8 DER under the passphrase "pass" and the algorithm.
std::string EncryptedKey(EVP_PKEY* key, X509_ALGOR* algorithm) {
    PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(key);
    X509_SIG* encrypted = PKCS8_set0_pbe("pass", 4, info, algorithm);
    unsigned char* der = nullptr;
    int length = i2d_X509_SIG(encrypted, &der);
    std::string bytes(reinterpret_cast<char*>(der), static_cast<size_t>(length));
    OPENSSL_free(der);
    X509_SIG_free(encrypted);
    PKCS8_PRIV_KEY_INFO_free(info);
    return bytes;
}

std::string Bundle(EVP_PKEY* key, X509* certificate, int iterations, int mac_iterations) {
    PKCS12* bundle = PKCS12_create("pass", "name", key, certificate, nullptr, 0, 0, iterations,
                                   mac_iterations, 0);
    unsigned char* der = nullptr;
    int length = i2d_PKCS12(bundle, &der);
    std::string bytes(reinterpret_cast<char*>(der), static_cast<size_t>(length));
    OPENSSL_free(der);
    PKCS12_free(bundle);
    return bytes;
}

const std::string k32768("\x02\x03\x00\x80\x00", 5);
const std::string k8388607("\x02\x03\x7F\xFF\xFF", 5);

class CryptoDerivationLimitTest : public CryptoTest {
   protected:
    // The result of each row that reads an encrypted private key from PEM.
    void ExpectPemRows(const std::string& pem, int expected) {
        EXPECT_EQ(Call("evp_pkey_load_mem", {Var(pem), Var("pem"), Var("pass"), Var()}).Integer(),
                  expected);
        EXPECT_EQ(StoredError(), expected ? "" : kRefused);
        if (!expected) Call("crypto_clear_error", {});
        EXPECT_EQ(Call("rsa_load_privatekey_mem", {Var(pem), Var(), Var("pass")}).Integer(),
                  expected);
        EXPECT_EQ(StoredError(), expected ? "" : kRefused);
    }
    void ExpectBundleRows(const std::string& der, int expected) {
        EXPECT_EQ(Call("pkcs12_load_mem", {Var(der), Var("pass"), Var(), Var(), Var()}).Integer(),
                  expected);
        EXPECT_EQ(StoredError(), expected ? "" : kRefused);
        if (!expected) Call("crypto_clear_error", {});
        EXPECT_EQ(
            Call("evp_pkey_load_mem", {Var(der), Var("pkcs12"), Var("pass"), Var()}).Integer(),
            expected);
        EXPECT_EQ(StoredError(), expected ? "" : kRefused);
    }
};

TEST_F(CryptoDerivationLimitTest, Pbkdf2IterationsOfAnEncryptedKey) {
    PkiKey key = PkiRsaKey();
    // The same key under a count of 2 loads; the patched one is refused before it is read.
    ExpectPemRows(Pem(EncryptedKey(
                      key.get(), PKCS5_pbe2_set_iv(EVP_aes_128_cbc(), 2, nullptr, 0, nullptr, -1))),
                  1);
    std::string der = EncryptedKey(
        key.get(), PKCS5_pbe2_set_iv(EVP_aes_128_cbc(), 32768, nullptr, 0, nullptr, -1));
    ExpectPemRows(Pem(Patched(der, k32768, k8388607)), 0);
    // Found by fuzzing: bytes after the structure that are no DER, which OpenSSL leaves unread.
    ExpectPemRows(Pem(Patched(der, k32768, k8388607) + std::string("\x30\x7F\x01", 3)), 0);
}

TEST_F(CryptoDerivationLimitTest, ScryptCostOfAnEncryptedKey) {
    PkiKey key = PkiRsaKey();
    std::string der = EncryptedKey(
        key.get(), PKCS5_pbe2_set_scrypt(EVP_aes_128_cbc(), nullptr, 0, nullptr, 256, 8, 1));
    ExpectPemRows(Pem(der), 1);
    // N 256 becomes 32512, r 8 stays, p 1 becomes 127: 33,032,192 in all.
    ExpectPemRows(Pem(Patched(der, std::string("\x02\x02\x01\x00\x02\x01\x08\x02\x01\x01", 10),
                              std::string("\x02\x02\x7F\x00\x02\x01\x08\x02\x01\x7F", 10))),
                  0);
}

TEST_F(CryptoDerivationLimitTest, IterationsOfABundleWhereverTheyAre) {
    PkiKey key = PkiEcKey();
    PkiCertificate certificate =
        PkiMakeCertificate(key.get(), {{{"CN", "bundle"}}}, nullptr, nullptr, false, false);
    // The key bag and the encrypted certificates lie inside the bundle's octet strings; the
    // MAC's count is the bundle's last field.
    std::string in_bags = Bundle(key.get(), certificate.get(), 32768, 1);
    std::string in_mac = Bundle(key.get(), certificate.get(), 1, 32768);
    ExpectBundleRows(Bundle(key.get(), certificate.get(), 2, 2), 1);
    ExpectBundleRows(Patched(in_bags, k32768, k8388607), 0);
    ExpectBundleRows(Patched(in_mac, k32768, k8388607), 0);
}

TEST_F(CryptoDerivationLimitTest, CountsAddUpOverTheBundle) {
    PkiKey key = PkiEcKey();
    PkiCertificate certificate =
        PkiMakeCertificate(key.get(), {{{"CN", "bundle"}}}, nullptr, nullptr, false, false);
    // 1,500,000 for the key bag, the certificates and the MAC each (each within the limit):
    // 4,500,000 in all.
    std::string der = Bundle(key.get(), certificate.get(), 32768, 32768);
    ExpectBundleRows(Patched(der, k32768, std::string("\x02\x03\x16\xE3\x60", 5)), 0);
}

}  // namespace
