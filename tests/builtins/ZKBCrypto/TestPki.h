// Keys, certificates, PKCS#7 and PKCS#12 structures made with OpenSSL at test time, for the
// crypto library's tests to load. Small keys (1024-bit RSA, P-256) keep the tests quick.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

struct PkiKeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PkiCertificateFree {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using PkiKey = std::unique_ptr<EVP_PKEY, PkiKeyFree>;
using PkiCertificate = std::unique_ptr<X509, PkiCertificateFree>;

struct PkiName {
    std::vector<std::pair<std::string, std::string>> entries;  // e.g. {"CN", "test"}
};

PkiKey PkiRsaKey(int bits = 1024);
PkiKey PkiEcKey();

// A certificate for `key` named `subject`, signed by `issuer_key` under `issuer` (self-signed
// when issuer is null). With `extensions`: subjectKeyIdentifier, authorityKeyIdentifier and
// basicConstraints (CA:TRUE when `ca`), in that order.
PkiCertificate PkiMakeCertificate(EVP_PKEY* key, const PkiName& subject, X509* issuer,
                                  EVP_PKEY* issuer_key, bool ca, bool extensions, long serial = 1);

std::string PkiCertificatePem(X509* certificate);
std::string PkiCertificateDer(X509* certificate);
std::string PkiPrivateKeyPem(EVP_PKEY* key, const char* passphrase = nullptr);
std::string PkiPrivateKeyDer(EVP_PKEY* key);
std::string PkiPublicKeyPem(EVP_PKEY* key);
std::string PkiPublicKeyDer(EVP_PKEY* key);
// The PKCS#1 RSAPublicKey PEM ("BEGIN RSA PUBLIC KEY").
std::string PkiRsaPublicKeyPem(EVP_PKEY* key);

// A DER PKCS#7 signed-data structure over the content, signed by signer with its key, carrying
// the signer's certificate and the extra ones; detached or with the content inside.
std::string PkiSign(X509* signer, EVP_PKEY* key, const std::vector<X509*>& extra,
                    const std::string& content, bool detached);
// A DER PKCS#7 structure of the type (an NID) carrying the certificates, with nothing else in
// it; empty when OpenSSL cannot encode it.
std::string PkiBareStructure(int type, const std::vector<X509*>& certificates);
// A DER PKCS#12 bundle of the key, its certificate and the CA certificates.
std::string PkiBundle(EVP_PKEY* key, X509* certificate, const std::vector<X509*>& authorities,
                      const std::string& passphrase);
