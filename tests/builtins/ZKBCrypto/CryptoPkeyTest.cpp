// Generic keys: loading private and public keys in every format, key agreement, and signatures
// by digest name with and without control strings.
#include <string>

#include "tests/builtins/ZKBCrypto/CryptoTest.h"
#include "tests/builtins/ZKBCrypto/TestPki.h"

namespace {

class CryptoPkeyTest : public CryptoTest {
   protected:
    int LoadPrivate(const std::string& data, const std::string& format,
                    const std::string& passphrase = "") {
        Variable* key = Var();
        return Call("evp_pkey_load_mem", {Var(data), Var(format), Var(passphrase), key}).Integer()
                   ? key->ValueInteger()
                   : 0;
    }
    int LoadPublic(const std::string& data, const std::string& format) {
        Variable* key = Var();
        return Call("evp_pkey_load_pubkey_mem", {Var(data), Var(format), key}).Integer()
                   ? key->ValueInteger()
                   : 0;
    }
    std::string Sign(const std::string& digest, int key, const std::string& data,
                     const char* control = nullptr) {
        Variable* signature = Var();
        int r =
            control
                ? Call("crypto_evp_sign_ctrl",
                       {Var(digest), Int(key), Var(control), Var(data), signature})
                      .Integer()
                : Call("crypto_evp_sign", {Var(digest), Int(key), Var(data), signature}).Integer();
        return r ? Text(signature) : "";
    }
    int Verify(const std::string& digest, int key, const std::string& data,
               const std::string& signature, const char* control = nullptr) {
        return control
                   ? Call("crypto_evp_verify_ctrl",
                          {Var(digest), Int(key), Var(control), Var(data), Var(signature)})
                         .Integer()
                   : Call("crypto_evp_verify", {Var(digest), Int(key), Var(data), Var(signature)})
                         .Integer();
    }
};

TEST_F(CryptoPkeyTest, LoadsEveryFormat) {
    PkiKey key = PkiEcKey();
    PkiCertificate certificate =
        PkiMakeCertificate(key.get(), {{{"CN", "ec"}}}, nullptr, nullptr, false, false);
    std::string bundle = PkiBundle(key.get(), certificate.get(), {}, "pw");
    const struct {
        bool private_key;
        std::string data;
        const char* format;
        const char* passphrase;
        bool loaded;
        const char* error;
    } cases[] = {
        {true, PkiPrivateKeyDer(key.get()), "", "", true, ""},
        {true, PkiPrivateKeyDer(key.get()), "der", "", true, ""},
        {true, PkiPrivateKeyPem(key.get()), "PEM", "", true, ""},
        {true, PkiPrivateKeyPem(key.get(), "pw"), "pem", "pw", true, ""},
        {true, PkiPrivateKeyPem(key.get(), "pw"), "pem", "wrong", false, ""},
        {true, bundle, "pkcs12", "pw", true, ""},
        {true, bundle, "pkcs12", "wrong", false, ""},
        {false, PkiPublicKeyDer(key.get()), "", "", true, ""},
        {false, PkiPublicKeyPem(key.get()), "pem", "", true, ""},
        {false, PkiPublicKeyPem(key.get()), "der", "", false, ""},
        {false, bundle, "pkcs12", "", false, "Unsupported input format"},
    };
    for (const auto& c : cases) {
        int handle = c.private_key ? LoadPrivate(c.data, c.format, c.passphrase)
                                   : LoadPublic(c.data, c.format);
        EXPECT_EQ(handle > 0, c.loaded) << c.private_key << " " << c.format << " " << c.passphrase;
        EXPECT_EQ(StoredError(), c.error);
    }
    Variable* x509 = Var();
    ASSERT_EQ(Call("x509_load_mem", {Var(PkiCertificatePem(certificate.get())), x509}).Integer(),
              1);
    Variable* from_certificate = Var();
    EXPECT_EQ(Call("evp_pkey_load_pubkey_x509", {x509, from_certificate}).Integer(), 1);
    int private_handle = LoadPrivate(PkiPrivateKeyDer(key.get()), "der");
    std::string signature = Sign("sha256", private_handle, "data");
    EXPECT_EQ(Verify("sha256", from_certificate->ValueInteger(), "data", signature), 1);
}

TEST_F(CryptoPkeyTest, DerivationAgreesBothWays) {
    PkiKey a = PkiEcKey(), b = PkiEcKey();
    int a_private = LoadPrivate(PkiPrivateKeyDer(a.get()), "der");
    int b_private = LoadPrivate(PkiPrivateKeyDer(b.get()), "der");
    int a_public = LoadPublic(PkiPublicKeyDer(a.get()), "der");
    int b_public = LoadPublic(PkiPublicKeyDer(b.get()), "der");
    Variable* ab = Var();
    Variable* ba = Var();
    ASSERT_EQ(Call("evp_pkey_derive", {Int(a_private), Int(b_public), ab}).Integer(), 1);
    ASSERT_EQ(Call("evp_pkey_derive", {Int(b_private), Int(a_public), ba}).Integer(), 1);
    EXPECT_EQ(Text(ab).size(), 32u);
    EXPECT_EQ(Text(ab), Text(ba));
    PkiKey rsa = PkiRsaKey();
    int rsa_private = LoadPrivate(PkiPrivateKeyDer(rsa.get()), "der");
    int rsa_public = LoadPublic(PkiPublicKeyDer(rsa.get()), "der");
    EXPECT_EQ(Call("evp_pkey_derive", {Int(rsa_private), Int(rsa_public), Var()}).Integer(), 0);
    EXPECT_EQ(Call("evp_pkey_free", {Int(rsa_private)}).Integer(), 1);
}

TEST_F(CryptoPkeyTest, SignaturesByDigestName) {
    PkiKey rsa = PkiRsaKey();
    int private_key = LoadPrivate(PkiPrivateKeyDer(rsa.get()), "der");
    int public_key = LoadPublic(PkiPublicKeyDer(rsa.get()), "der");
    std::string signature = Sign("sha256", private_key, "data");
    ASSERT_EQ(signature.size(), 128u);
    EXPECT_EQ(Verify("sha256", public_key, "data", signature), 1);
    EXPECT_EQ(Verify("sha256", public_key, "date", signature), 0);
    EXPECT_EQ(StoredError(), "Signature mismatch");
    EXPECT_EQ(Verify("sha1", public_key, "data", signature), 0);
    EXPECT_EQ(Sign("nosuch", private_key, "data"), "");
    EXPECT_EQ(StoredError(), "Unsupported digest");

    // RSA-PSS through the control string; PSS signatures differ each time but verify.
    const char* pss = "rsa_padding_mode=pss,rsa_pss_saltlen=-1";
    std::string first = Sign("sha256", private_key, "data", pss);
    std::string second = Sign("sha256", private_key, "data", pss);
    ASSERT_EQ(first.size(), 128u);
    EXPECT_NE(first, second);
    EXPECT_EQ(Verify("sha256", public_key, "data", first, pss), 1);
    EXPECT_EQ(Verify("sha256", public_key, "data", first, ""), 0);  // PKCS#1 v1.5 expected
    EXPECT_EQ(Verify("sha256", public_key, "data", first), 0);
    EXPECT_EQ(Verify("sha256", public_key, "data", signature, ""), 1);
}

TEST_F(CryptoPkeyTest, ControlStringsArePiecesOfNameAndValue) {
    PkiKey rsa = PkiRsaKey();
    int private_key = LoadPrivate(PkiPrivateKeyDer(rsa.get()), "der");
    const struct {
        const char* control;
        bool signs;
    } cases[] = {
        {"", true},
        {"rsa_padding_mode=pss", true},
        {"rsa_padding_mode:pss", false},  // the whole piece is taken as a name
        {"rsa_padding_mode=pss,,rsa_pss_saltlen=-1", false},
        {"no_such_control", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(!Sign("sha256", private_key, "data", c.control).empty(), c.signs) << c.control;
    }
}

}  // namespace
