// The PKCS#1 public-key writer takes the key's RSA structure, an interface OpenSSL 3 marks
// deprecated.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "tests/builtins/ZKBCrypto/TestPki.h"

#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/rsa.h>
#include <openssl/x509v3.h>

namespace {

// Takes ownership of the memory BIO. It copies out what was written and then frees the BIO, so no
// caller may use the BIO afterwards. A null data pointer or a non-positive length gives an empty
// string.
std::string Drain(BIO* bio) {
    char* data = nullptr;
    long length = BIO_get_mem_data(bio, &data);
    std::string bytes(data ? data : "", static_cast<size_t>(length > 0 ? length : 0));
    BIO_free(bio);
    return bytes;
}

// The context's issuer is the issuer certificate, or the certificate itself when there is none, so
// that keyid values refer to the signing certificate. X509_add_ext stores its own copy, which is
// why the local extension is freed here.
void AddExtension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer ? issuer : certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

}  // namespace

PkiKey PkiRsaKey(int bits) { return PkiKey(EVP_RSA_gen(static_cast<unsigned int>(bits))); }

PkiKey PkiEcKey() { return PkiKey(EVP_EC_gen("P-256")); }

PkiCertificate PkiMakeCertificate(EVP_PKEY* key, const PkiName& subject, X509* issuer,
                                  EVP_PKEY* issuer_key, bool ca, bool extensions, long serial) {
    X509* certificate = X509_new();
    // Version values count from zero, so 2 means X.509 v3, the version that may carry extensions.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial);
    X509_NAME* name = X509_get_subject_name(certificate);
    for (const auto& [field, value] : subject.entries) {
        X509_NAME_add_entry_by_txt(name, field.c_str(), MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1,
                                   0);
    }
    // With no issuer the certificate names itself as issuer, which makes it self-signed.
    X509_set_issuer_name(certificate, issuer ? X509_get_subject_name(issuer) : name);
    // Valid from one hour before now until 30 days after (86400 seconds a day × 30), so a slightly
    // lagging clock still sees it as valid.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 86400L * 30);
    X509_set_pubkey(certificate, key);
    if (extensions) {
        // The subject key identifier is added before the authority key identifier, which for a
        // self-signed certificate is taken from the certificate itself.
        AddExtension(certificate, issuer, NID_subject_key_identifier, "hash");
        AddExtension(certificate, issuer, NID_authority_key_identifier, "keyid:always");
        AddExtension(certificate, issuer, NID_basic_constraints,
                     ca ? "critical,CA:TRUE" : "CA:FALSE");
    }
    // Signed with the issuer's key when one is given, otherwise with the certificate's own key,
    // always over SHA-256.
    X509_sign(certificate, issuer_key ? issuer_key : key, EVP_sha256());
    return PkiCertificate(certificate);
}

std::string PkiCertificatePem(X509* certificate) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, certificate);
    return Drain(bio);
}

std::string PkiCertificateDer(X509* certificate) {
    BIO* bio = BIO_new(BIO_s_mem());
    i2d_X509_bio(bio, certificate);
    return Drain(bio);
}

// With a passphrase the key is written as encrypted PKCS#8 under AES-128-CBC, the passphrase
// length measured up to its terminating zero. Without one it is written unencrypted.
std::string PkiPrivateKeyPem(EVP_PKEY* key, const char* passphrase) {
    BIO* bio = BIO_new(BIO_s_mem());
    if (passphrase) {
        PEM_write_bio_PKCS8PrivateKey(bio, key, EVP_aes_128_cbc(), passphrase,
                                      static_cast<int>(std::char_traits<char>::length(passphrase)),
                                      nullptr, nullptr);
    } else {
        PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    }
    return Drain(bio);
}

std::string PkiPrivateKeyDer(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    i2d_PrivateKey_bio(bio, key);
    return Drain(bio);
}

std::string PkiPublicKeyPem(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, key);
    return Drain(bio);
}

std::string PkiPublicKeyDer(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    i2d_PUBKEY_bio(bio, key);
    return Drain(bio);
}

std::string PkiRsaPublicKeyPem(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    // Meant for RSA keys only: it writes the key's RSA structure in PKCS#1 form rather than as a
    // SubjectPublicKeyInfo.
    PEM_write_bio_RSAPublicKey(bio, EVP_PKEY_get0_RSA(key));
    return Drain(bio);
}

std::string PkiSign(X509* signer, EVP_PKEY* key, const std::vector<X509*>& extra,
                    const std::string& content, bool detached) {
    // The stack only borrows the extra certificates. sk_X509_free releases the stack but not the
    // certificates, which stay with the caller.
    STACK_OF(X509)* certificates = sk_X509_new_null();
    for (X509* certificate : extra) sk_X509_push(certificates, certificate);
    BIO* data = BIO_new_mem_buf(content.data(), static_cast<int>(content.size()));
    int flags = PKCS7_BINARY | (detached ? PKCS7_DETACHED : 0);
    // PKCS7_BINARY keeps the content's bytes untranslated. Without PKCS7_STREAM the content is
    // read here in full, so the data BIO can be freed straight after.
    PKCS7* structure = PKCS7_sign(signer, key, certificates, data, flags);
    BIO_free(data);
    sk_X509_free(certificates);
    BIO* out = BIO_new(BIO_s_mem());
    i2d_PKCS7_bio(out, structure);
    PKCS7_free(structure);
    return Drain(out);
}

std::string PkiBundle(EVP_PKEY* key, X509* certificate, const std::vector<X509*>& authorities,
                      const std::string& passphrase) {
    // With no authorities, ca stays null and PKCS12_create gets no CA list. The stack, when made,
    // only borrows the certificates.
    STACK_OF(X509)* ca = nullptr;
    if (!authorities.empty()) {
        ca = sk_X509_new_null();
        for (X509* authority : authorities) sk_X509_push(ca, authority);
    }
    // The zeros take OpenSSL's defaults for the encryption algorithms, iteration counts and key
    // type. "test" is the bundle's friendly name.
    PKCS12* bundle = PKCS12_create(passphrase.c_str(), "test", key, certificate, ca, 0, 0, 0, 0, 0);
    sk_X509_free(ca);
    BIO* out = BIO_new(BIO_s_mem());
    i2d_PKCS12_bio(out, bundle);
    PKCS12_free(bundle);
    return Drain(out);
}

std::string PkiBareStructure(int type, const std::vector<X509*>& certificates) {
    PKCS7* structure = PKCS7_new();
    PKCS7_set_type(structure, type);
    // The smallest content each type needs to be encoded.
    PKCS7_ENC_CONTENT* encrypted = nullptr;
    // A signed structure gets an inner data content with no bytes in it.
    if (type == NID_pkcs7_signed) PKCS7_content_new(structure, NID_pkcs7_data);
    if (type == NID_pkcs7_signedAndEnveloped)
        encrypted = structure->d.signed_and_enveloped->enc_data;
    if (type == NID_pkcs7_enveloped) encrypted = structure->d.enveloped->enc_data;
    // Enveloped types get an AES-128-CBC algorithm and a one-byte encrypted content. Other types
    // get nothing beyond their type and certificates.
    if (encrypted != nullptr) {
        X509_ALGOR_set0(encrypted->algorithm, OBJ_nid2obj(NID_aes_128_cbc), V_ASN1_UNDEF, nullptr);
        encrypted->enc_data = ASN1_OCTET_STRING_new();
        ASN1_OCTET_STRING_set(encrypted->enc_data, reinterpret_cast<const unsigned char*>("x"), 1);
    }
    for (X509* certificate : certificates) PKCS7_add_certificate(structure, certificate);
    BIO* out = BIO_new(BIO_s_mem());
    int written = i2d_PKCS7_bio(out, structure);
    PKCS7_free(structure);
    std::string bytes = Drain(out);
    // The BIO is drained in every case so that it is freed. A structure OpenSSL could not encode
    // returns "", as the header promises.
    return written ? bytes : std::string();
}
