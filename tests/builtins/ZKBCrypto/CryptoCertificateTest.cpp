// X.509 certificates, PKCS#7 signed data and PKCS#12 bundles made at test time: loading in every
// format, writing back, verification against trusted certificates, names, extensions, digests.
#include <openssl/evp.h>
#include <openssl/objects.h>

#include <string>

#include "tests/builtins/ZKBCrypto/CryptoTest.h"
#include "tests/builtins/ZKBCrypto/TestPki.h"

namespace {

class CryptoCertificateTest : public CryptoTest {
   protected:
    // Builds a two-level chain before each test: a self-signed root with serial 1, and a leaf with
    // serial 0x1234 whose issuer is the root and which is signed with the root's key; both names
    // carry O=Acme.
    void SetUp() override {
        CryptoTest::SetUp();
        root_key_ = PkiRsaKey();
        leaf_key_ = PkiRsaKey();
        root_ = PkiMakeCertificate(root_key_.get(), {{{"CN", "Test Root"}, {"O", "Acme"}}}, nullptr,
                                   nullptr, true, true, 1);
        leaf_ = PkiMakeCertificate(leaf_key_.get(), {{{"CN", "test"}, {"O", "Acme"}}}, root_.get(),
                                   root_key_.get(), false, true, 0x1234);
    }
    // A handle of the certificate from its PEM.
    int Load(X509* certificate) {
        // Passes the PEM text through x509_load_mem, expects 1, and returns the integer handle the
        // row wrote into the variable.
        Variable* handle = Var();
        EXPECT_EQ(Call("x509_load_mem", {Var(PkiCertificatePem(certificate)), handle}).Integer(),
                  1);
        return handle->ValueInteger();
    }

    PkiKey root_key_, leaf_key_;
    PkiCertificate root_, leaf_;
};

TEST_F(CryptoCertificateTest, LoadsEveryFormatAndSavesPemAndDer) {
    std::string pem = PkiCertificatePem(leaf_.get());
    std::string der = PkiCertificateDer(leaf_.get());
    // Only leaf.pem is written to the test data, so x509_load by file name finds it, while
    // missing.pem fails without a stored error.
    data_.Write("leaf.pem", pem);
    // x509_load_mem takes only PEM and gives 0 for DER; x509_load_mem_format reads DER for an
    // empty or "DER" format and matches names without regard to case ("Pem") but not with a
    // trailing space; a known format it does not support is refused with an error.
    const struct {
        const char* row;
        std::string cert;
        const char* format;  // null for the rows without one
        int loaded;
        const char* error;
    } cases[] = {
        {"x509_load", "leaf.pem", nullptr, 1, ""},
        {"x509_load", "missing.pem", nullptr, 0, ""},
        {"x509_load_mem", pem, nullptr, 1, ""},
        {"x509_create", pem, nullptr, 1, ""},
        {"x509_load_mem", der, nullptr, 0, ""},
        {"x509_load_mem_format", der, "", 1, ""},
        {"x509_load_mem_format", der, "DER", 1, ""},
        {"x509_load_mem_format", pem, "Pem", 1, ""},
        {"x509_load_mem_format", pem, "pem ", 0, ""},
        {"x509_load_mem_format", der, "PKCS12", 0, "Unsupported input format"},
    };
    for (const auto& c : cases) {
        Variable* handle = Var();
        // A null format picks the two-argument form of the row.
        int r = c.format ? Call(c.row, {Var(c.cert), Var(c.format), handle}).Integer()
                         : Call(c.row, {Var(c.cert), handle}).Integer();
        EXPECT_EQ(r, c.loaded) << c.row << " " << (c.format ? c.format : "");
        EXPECT_EQ(StoredError(), c.error);
        // Each handle that loaded must write back byte-identical PEM and DER, whichever form it
        // was loaded from.
        if (!r) continue;
        const struct {
            const char* format;
            std::string bytes;
        } saves[] = {{"pem", pem}, {"DER", der}};
        for (const auto& save : saves) {
            Variable* output = Var();
            EXPECT_EQ(Call("x509_save_mem", {output, handle, Var(save.format)}).Integer(), 1);
            EXPECT_EQ(Text(output), save.bytes);
        }
    }
    // Output formats other than PEM and DER are refused with an error even for a valid handle.
    int handle = Load(leaf_.get());
    for (const char* format : {"hex", "binary"}) {
        EXPECT_EQ(Call("x509_save_mem", {Var(), Int(handle), Var(format)}).Integer(), 0);
        EXPECT_EQ(StoredError(), "Unsupported output format");
    }
}

TEST_F(CryptoCertificateTest, VerifiesOnlyAgainstItsIssuer) {
    PkiKey other_key = PkiRsaKey();
    // An unrelated self-signed certificate, used below as a wrong trust anchor.
    PkiCertificate other =
        PkiMakeCertificate(other_key.get(), {{{"CN", "Other"}}}, nullptr, nullptr, true, true);
    std::string root_pem = PkiCertificatePem(root_.get());
    std::string other_pem = PkiCertificatePem(other.get());
    int leaf = Load(leaf_.get());
    int root = Load(root_.get());
    // The trusted argument is PEM text that may hold several certificates: the leaf verifies when
    // the root appears anywhere in it, and fails with none or with only the wrong one; the
    // self-signed root verifies only when it is trusted itself.
    const struct {
        int certificate;
        std::string trusted;
        int verified;
    } cases[] = {
        {leaf, root_pem, 1}, {leaf, other_pem + root_pem, 1}, {leaf, other_pem, 0}, {leaf, "", 0},
        {root, "", 0},        // self-signed, not trusted
        {root, root_pem, 1},  // self-signed and trusted
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Call("x509_verify", {Int(c.certificate), Var(c.trusted)}).Integer(), c.verified);
    }
}

TEST_F(CryptoCertificateTest, NamesExtensionsAndDigests) {
    int leaf = Load(leaf_.get());
    Variable* subject = Var();
    Variable* issuer = Var();
    ASSERT_EQ(Call("x509_get_subject_name", {Int(leaf), subject}).Integer(), 1);
    ASSERT_EQ(Call("x509_get_issuer_name", {Int(leaf), issuer}).Integer(), 1);
    // Subject members are keyed by long attribute names, and comparing whole vectors also fixes
    // their order.
    EXPECT_EQ(MemberNames(subject), (std::vector<std::string>{"commonName", "organizationName"}));
    EXPECT_EQ(Text(MemberOf(subject, "commonName")), "test");
    EXPECT_EQ(Text(MemberOf(issuer, "commonName")), "Test Root");
    EXPECT_EQ(Text(MemberOf(issuer, "organizationName")), "Acme");

    Variable* extensions = Var();
    ASSERT_EQ(Call("x509_get_extensions", {Int(leaf), extensions}).Integer(), 1);
    // The leaf's extensions are expected in this order: subject key identifier, authority key
    // identifier, basic constraints; ElementOf counts from 1.
    const char* const kOids[] = {"2.5.29.14", "2.5.29.35", "2.5.29.19"};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(Text(MemberOf(ElementOf(extensions, i + 1), "oid")), kOids[i]);
    }
    // The data member holds each extension's DER value, so for the subject key identifier it is an
    // encoded OCTET STRING.
    std::string ski = Text(MemberOf(ElementOf(extensions, 1), "data"));
    EXPECT_EQ(Hex(Text(MemberOf(ElementOf(extensions, 3), "data"))), "3000");  // CA:FALSE

    Variable* key_digest = Var();
    ASSERT_EQ(Call("x509_pubkey_digest", {Int(leaf), Var("sha1"), key_digest}).Integer(), 1);
    // That DER is tag 04 and length 0x14 (20) followed by 20 bytes, and the test expects those
    // bytes to equal the SHA-1 digest of the leaf's public key.
    EXPECT_EQ(ski, "\x04\x14" + Text(key_digest));
    Variable* digest = Var();
    // The certificate digest is compared with a SHA-256 computed here over the same DER bytes.
    ASSERT_EQ(Call("x509_digest", {Int(leaf), Var("sha256"), digest}).Integer(), 1);
    std::string der = PkiCertificateDer(leaf_.get());
    unsigned char expected[32];
    EVP_Digest(der.data(), der.size(), expected, nullptr, EVP_sha256(), nullptr);
    EXPECT_EQ(Text(digest), std::string(reinterpret_cast<char*>(expected), 32));
    // An unknown digest name returns 0 and stores an error; the digest variable is not checked
    // after it.
    EXPECT_EQ(Call("x509_digest", {Int(leaf), Var("nosuch"), digest}).Integer(), 0);
    EXPECT_EQ(StoredError(), "Unsupported digest");

    // A certificate without extensions: success and nothing set.
    PkiCertificate plain =
        PkiMakeCertificate(leaf_key_.get(), {{{"CN", "plain"}}}, nullptr, nullptr, false, false);
    // The preset text shows that a certificate without extensions gives 1 and leaves the output
    // alone.
    Variable* none = Var("untouched");
    EXPECT_EQ(Call("x509_get_extensions", {Int(Load(plain.get())), none}).Integer(), 1);
    EXPECT_EQ(Text(none), "untouched");
}

TEST_F(CryptoCertificateTest, RsaKeyOfACertificate) {
    Variable* rsa = Var();
    // The RSA key taken from the certificate goes straight into rsa_public_encrypt; the EC
    // certificate below has no RSA key, so the same row returns 0 for it.
    ASSERT_EQ(Call("x509_rsa_publickey", {Int(Load(leaf_.get())), rsa}).Integer(), 1);
    Variable* encrypted = Var();
    ASSERT_EQ(Call("rsa_public_encrypt", {rsa, Var("m"), encrypted}).Integer(), 1);
    PkiKey ec = PkiEcKey();
    PkiCertificate ec_certificate =
        PkiMakeCertificate(ec.get(), {{{"CN", "ec"}}}, nullptr, nullptr, false, false);
    EXPECT_EQ(Call("x509_rsa_publickey", {Int(Load(ec_certificate.get())), Var()}).Integer(), 0);
}

TEST_F(CryptoCertificateTest, Pkcs7CertificatesSignersAndDetachedSignatures) {
    const std::string content = "the signed content";
    // A detached signature by the leaf, with the root added as an extra certificate, so the
    // structure carries two certificates but not the content.
    std::string detached = PkiSign(leaf_.get(), leaf_key_.get(), {root_.get()}, content, true);
    Variable* pkcs7 = Var();
    // An empty format is accepted, while a named format that is not a PKCS#7 form is refused with
    // an error.
    ASSERT_EQ(Call("pkcs7_load_mem", {Var(detached), Var(""), pkcs7}).Integer(), 1);
    EXPECT_EQ(Call("pkcs7_load_mem", {Var(detached), Var("pkcs12"), Var()}).Integer(), 0);
    EXPECT_EQ(StoredError(), "Unsupported input format");

    Variable* certificates = Var();
    // pkcs7_get_certs returns the number of certificates rather than 1, and each element is a new
    // certificate handle, which the loop frees after use.
    EXPECT_EQ(Call("pkcs7_get_certs", {pkcs7, certificates}).Integer(), 2);
    for (int i = 1; i <= 2; i++) {
        Variable* subject = Var();
        int handle = ElementOf(certificates, i)->ValueInteger();
        EXPECT_EQ(Call("x509_get_subject_name", {Int(handle), subject}).Integer(), 1);
        EXPECT_EQ(Call("x509_free", {Int(handle)}).Integer(), 1);
    }

    Variable* signers = Var();
    ASSERT_EQ(Call("pkcs7_get_signer_info", {pkcs7, signers}).Integer(), 1);
    Variable* signer = ElementOf(signers, 1);
    // The signer's members come in this order; issuer is itself a name keyed by long attribute
    // names.
    EXPECT_EQ(MemberNames(signer),
              (std::vector<std::string>{"issuer", "issuerSerial", "messageDigest", "signingTime",
                                        "version"}));
    EXPECT_EQ(Text(MemberOf(signer, "version")), "01");
    // The issuer serial is the leaf's serial 0x1234 written as hex text, and the issuer is the
    // root that signed the leaf.
    EXPECT_EQ(Text(MemberOf(signer, "issuerSerial")), "1234");
    EXPECT_EQ(Text(MemberOf(MemberOf(signer, "issuer"), "commonName")), "Test Root");
    unsigned char sha[32];
    EVP_Digest(content.data(), content.size(), sha, nullptr, EVP_sha256(), nullptr);
    // messageDigest is the raw 32-byte SHA-256 of the detached content, computed here
    // independently.
    EXPECT_EQ(Text(MemberOf(signer, "messageDigest")),
              std::string(reinterpret_cast<char*>(sha), 32));
    EXPECT_EQ(Text(MemberOf(signer, "signingTime")).size(), 13u);  // YYMMDDHHMMSSZ

    int root = Load(root_.get());
    // pkcs7_verify takes a trusted certificate handle and the detached content: the signed content
    // verifies and any other content fails.
    EXPECT_EQ(Call("pkcs7_verify", {pkcs7, Int(root), Var(content)}).Integer(), 1);
    EXPECT_EQ(Call("pkcs7_verify", {pkcs7, Int(root), Var("other content")}).Integer(), 0);
    PkiKey other_key = PkiRsaKey();
    PkiCertificate other =
        PkiMakeCertificate(other_key.get(), {{{"CN", "Other"}}}, nullptr, nullptr, true, true);
    // Trusting only an unrelated root fails, and the failure leaves text for crypto_last_error.
    EXPECT_EQ(Call("pkcs7_verify", {pkcs7, Int(Load(other.get())), Var(content)}).Integer(), 0);
    EXPECT_FALSE(Call("crypto_last_error", {}).Text().empty());
    EXPECT_EQ(Call("pkcs7_free", {pkcs7}).Integer(), 1);
    // A handle that names no live PKCS#7 object returns -1, which is neither a count nor the 0 of
    // a failure.
    EXPECT_EQ(Call("pkcs7_get_certs", {Int(1), Var()}).Integer(), -1);
}

TEST_F(CryptoCertificateTest, Pkcs7CertificatesOfEachContentType) {
    // Signed-and-enveloped data keeps its certificates in another place than signed data.
    const struct {
        int type;
        int certificates;
    } cases[] = {
        {NID_pkcs7_signed, 2}, {NID_pkcs7_signedAndEnveloped, 2}, {NID_pkcs7_enveloped, -1}};
    // Signed and signed-and-enveloped data each report their two certificates, while enveloped
    // data has no certificate list and gets -1.
    for (const auto& c : cases) {
        // Only the types that can hold certificates are built with the leaf and the root;
        // enveloped data is built empty.
        bool carries = c.certificates > 0;
        std::string der = PkiBareStructure(
            c.type, carries ? std::vector<X509*>{leaf_.get(), root_.get()} : std::vector<X509*>{});
        ASSERT_FALSE(der.empty()) << c.type;
        Variable* pkcs7 = Var();
        // Every structure is loaded as DER, and loading succeeds even for the type without
        // certificates.
        ASSERT_EQ(Call("pkcs7_load_mem", {Var(der), Var("der"), pkcs7}).Integer(), 1) << c.type;
        Variable* certificates = Var();
        EXPECT_EQ(Call("pkcs7_get_certs", {pkcs7, certificates}).Integer(), c.certificates);
        if (carries) {
            Variable* subject = Var();
            // The second element is the root, so certificates come back in the order they were
            // stored.
            EXPECT_EQ(
                Call("x509_get_subject_name", {ElementOf(certificates, 2), subject}).Integer(), 1);
            EXPECT_EQ(Text(MemberOf(subject, "commonName")), "Test Root");
        }
    }
}

TEST_F(CryptoCertificateTest, Pkcs12BundlesSplitIntoHandles) {
    // A bundle of the leaf's key and certificate, with the root as an extra authority, protected
    // by the password "secret".
    std::string bundle = PkiBundle(leaf_key_.get(), leaf_.get(), {root_.get()}, "secret");
    Variable* key = Var();
    Variable* certificate = Var();
    Variable* authorities = Var();
    // The row fills three outputs: a key handle, a certificate handle and an array of authority
    // certificate handles.
    ASSERT_EQ(Call("pkcs12_load_mem", {Var(bundle), Var("secret"), key, certificate, authorities})
                  .Integer(),
              1);
    EXPECT_GT(key->ValueInteger(), 0);
    Variable* subject = Var();
    EXPECT_EQ(Call("x509_get_subject_name", {certificate, subject}).Integer(), 1);
    EXPECT_EQ(Text(MemberOf(subject, "commonName")), "test");
    Variable* authority = ElementOf(authorities, 1);
    ASSERT_NE(authority, nullptr);
    EXPECT_EQ(Call("x509_get_subject_name", {authority, subject}).Integer(), 1);
    EXPECT_EQ(Text(MemberOf(subject, "commonName")), "Test Root");
    // A wrong password returns 0.
    EXPECT_EQ(Call("pkcs12_load_mem", {Var(bundle), Var("wrong"), Var(), Var(), Var()}).Integer(),
              0);

    std::string alone = PkiBundle(leaf_key_.get(), leaf_.get(), {}, "secret");
    Variable* empty = Var("untouched");
    // With no authorities the array output is set to empty text rather than left untouched, unlike
    // x509_get_extensions above.
    ASSERT_EQ(Call("pkcs12_load_mem", {Var(alone), Var("secret"), Var(), Var(), empty}).Integer(),
              1);
    EXPECT_EQ(Text(empty), "");
}

}  // namespace
