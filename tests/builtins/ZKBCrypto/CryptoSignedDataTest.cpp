// Detached PKCS#7 signatures whose digest algorithms OpenSSL's verifier mishandles over empty
// content: none listed (it frees the content twice) and more than one (it leaves digest filters
// behind). Each fixture is verified in a child process, so that a crash fails its case and not
// the run; `openssl cms -verify` gives the expected answer wherever the library agrees with it.
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/builtins/ZKBCrypto/CryptoTest.h"
#include "tests/builtins/ZKBCrypto/TestPki.h"

namespace {

const std::string kFixtures = CRYPTO_FIXTURE_DIRECTORY "/pkcs7/";
const char kNoDigest[] = "The signed data names no digest algorithm";
const char kEmptyContent[] = "Empty content can be verified against one digest algorithm only";

class CryptoSignedDataTest : public CryptoTest {
   protected:
    // pkcs7_verify of the signature against the content, with ca.pem as the trusted root.
    Result Verify(const std::string& signature, const std::string& content) {
        Variable* root = Var();
        Variable* structure = Var();
        EXPECT_EQ(Call("x509_load_mem", {Var(TempDir::Read(kFixtures + "ca.pem")), root}).Integer(),
                  1);
        EXPECT_EQ(Call("pkcs7_load_mem", {Var(signature), Var("der"), structure}).Integer(), 1);
        return Call("pkcs7_verify", {structure, root, Var(content)});
    }
};

TEST_F(CryptoSignedDataTest, FixturesVerifyWithoutCrashOrLeak) {
    const struct {
        const char* file;
        const char* content;
        int result;
        const char* text;
        bool as_openssl;  // false where OpenSSL verifies what the library refuses
    } cases[] = {
        {"good.p7s", "", 1, "", true},
        {"good.p7s", "other", 0, "", true},
        {"nodigests.p7s", "", 0, kNoDigest, true},
        {"nodigests.p7s", "other", 0, kNoDigest, true},
        {"twodigests.p7s", "", 0, kEmptyContent, false},
        {"twodigests.p7s", "other", 0, "", true},
    };
    TempDir work;
    for (const auto& c : cases) {
        std::string signature = TempDir::Read(kFixtures + c.file);
        EXPECT_EXIT(
            {
                Result r = Verify(signature, c.content);
                bool ok = r.Integer() == c.result && StoredError() == c.text;
                std::fprintf(stderr, "result %d, text \"%s\"", r.Integer(), StoredError().c_str());
                std::_Exit(ok ? 0 : 1);
            },
            testing::ExitedWithCode(0), "")
            << c.file << " over \"" << c.content << "\"";
        if (!c.as_openssl) continue;
        std::string content = work.Write("content", c.content);
        int status = RunShell("openssl cms -verify -binary -inform DER -purpose any -in " +
                              ShellQuote(kFixtures + c.file) + " -content " + ShellQuote(content) +
                              " -CAfile " + ShellQuote(kFixtures + "ca.pem") + " -out " +
                              ShellQuote(work / "verified") + " 2>&1");
        EXPECT_EQ(status == 0 ? 1 : 0, c.result) << c.file << " over \"" << c.content << "\"";
    }
    // In this process too: a leak fails the sanitizer build's run at exit.
    EXPECT_EQ(Verify(TempDir::Read(kFixtures + "twodigests.p7s"), "").Integer(), 0);
    EXPECT_EQ(StoredError(), kEmptyContent);
}

// The genuine signature with its digest algorithm replaced by one OpenSSL cannot run (an unknown
// one, MD2): OpenSSL would leave its copy of non-empty content behind.
TEST_F(CryptoSignedDataTest, DigestsOpenSSLCannotRunAreRefused) {
    TempDir work;
    for (const char* oid : {"1.2.3.4", "1.2.840.113549.2.2"}) {
        std::string genuine = TempDir::Read(kFixtures + "good.p7s");
        const auto* bytes = reinterpret_cast<const unsigned char*>(genuine.data());
        PKCS7* structure = d2i_PKCS7(nullptr, &bytes, static_cast<long>(genuine.size()));
        ASSERT_NE(structure, nullptr);
        X509_ALGOR* algorithm = sk_X509_ALGOR_value(structure->d.sign->md_algs, 0);
        X509_ALGOR_set0(algorithm, OBJ_txt2obj(oid, 1), V_ASN1_UNDEF, nullptr);
        unsigned char* der = nullptr;
        int length = i2d_PKCS7(structure, &der);
        std::string signature(reinterpret_cast<char*>(der), static_cast<size_t>(length));
        OPENSSL_free(der);
        PKCS7_free(structure);
        std::string file = work.Write("signature.p7s", signature);
        for (const char* content : {"", "other"}) {
            EXPECT_EQ(Verify(signature, content).Integer(), 0) << oid;
            EXPECT_EQ(StoredError(), "Unsupported digest") << oid;
            int status = RunShell("openssl cms -verify -binary -inform DER -purpose any -in " +
                                  ShellQuote(file) + " -content " +
                                  ShellQuote(work.Write("content", content)) + " -CAfile " +
                                  ShellQuote(kFixtures + "ca.pem") + " -out " +
                                  ShellQuote(work / "verified") + " 2>&1");
            EXPECT_NE(status, 0) << oid;
        }
    }
}

// Two signers with different digests: non-empty content verifies as OpenSSL verifies it.
TEST_F(CryptoSignedDataTest, TwoDigestAlgorithmsVerifyOverContent) {
    PkiKey root_key = PkiRsaKey();
    PkiKey key = PkiRsaKey();
    PkiCertificate root =
        PkiMakeCertificate(root_key.get(), {{{"CN", "root"}}}, nullptr, nullptr, true, true);
    PkiCertificate signer = PkiMakeCertificate(key.get(), {{{"CN", "signer"}}}, root.get(),
                                               root_key.get(), false, true);
    const std::string content = "signed twice";
    BIO* data = BIO_new_mem_buf(content.data(), static_cast<int>(content.size()));
    PKCS7* structure =
        PKCS7_sign(nullptr, nullptr, nullptr, nullptr, PKCS7_PARTIAL | PKCS7_DETACHED);
    ASSERT_NE(PKCS7_sign_add_signer(structure, signer.get(), key.get(), EVP_sha256(), 0), nullptr);
    ASSERT_NE(PKCS7_sign_add_signer(structure, signer.get(), key.get(), EVP_sha1(), 0), nullptr);
    ASSERT_EQ(PKCS7_final(structure, data, PKCS7_BINARY | PKCS7_DETACHED), 1);
    ASSERT_EQ(sk_X509_ALGOR_num(structure->d.sign->md_algs), 2);
    unsigned char* der = nullptr;
    int length = i2d_PKCS7(structure, &der);
    std::string signature(reinterpret_cast<char*>(der), static_cast<size_t>(length));
    OPENSSL_free(der);
    PKCS7_free(structure);
    BIO_free(data);

    Variable* trusted = Var();
    Variable* loaded = Var();
    ASSERT_EQ(Call("x509_load_mem", {Var(PkiCertificatePem(root.get())), trusted}).Integer(), 1);
    ASSERT_EQ(Call("pkcs7_load_mem", {Var(signature), Var("der"), loaded}).Integer(), 1);
    EXPECT_EQ(Call("pkcs7_verify", {loaded, trusted, Var(content)}).Integer(), 1);
    EXPECT_EQ(Call("pkcs7_verify", {loaded, trusted, Var("other")}).Integer(), 0);
    EXPECT_EQ(StoredError(), "");
    EXPECT_EQ(Call("pkcs7_verify", {loaded, trusted, Var("")}).Integer(), 0);
    EXPECT_EQ(StoredError(), kEmptyContent);
}

}  // namespace
