// PKCS#7 structures through the pkcs7 rows of the crypto library, read as DER and as PEM: their
// certificates and signer information listed, and the signature verified over empty content and
// over a short text, against each certificate the structure carries as the root and against a
// root of the seeds' own (which signed the seeds).
#include "tests/fuzz/CryptoLibrary.h"

namespace {

// The root of the seeds: a self-signed P-256 certificate, CN=Fuzz Root.
constexpr char kRoot[] =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIBizCCATKgAwIBAgIUfbDKZnKxMP9IT7/pxeofKujpTm0wCgYIKoZIzj0EAwIw\n"
    "FDESMBAGA1UEAwwJRnV6eiBSb290MCAXDTI2MTIxMzA1NDczNloYDzIxMjYxMTE5\n"
    "MDU0NzM2WjAUMRIwEAYDVQQDDAlGdXp6IFJvb3QwWTATBgcqhkjOPQIBBggqhkjO\n"
    "PQMBBwNCAATMwlEwSUUIWwvlgjLCVugwCcogc45VBJNyz39s0KdiWqhTI0JMpRSc\n"
    "C7mOkhsrh09fADprgqPbgqXLSogu5xROo2AwXjAdBgNVHQ4EFgQUNPMrN5eEQbYY\n"
    "n/4cDuyV2O96sLwwHwYDVR0jBBgwFoAUNPMrN5eEQbYYn/4cDuyV2O96sLwwDwYD\n"
    "VR0TAQH/BAUwAwEB/zALBgNVHQ8EBAMCAgQwCgYIKoZIzj0EAwIDRwAwRAIgHrPv\n"
    "1/XXdLbGgSMcXwbb5hwmRSqaAeQRvnN0L3uQcVACIC6m4RQR0EI78bM8m5p0Keio\n"
    "McDf7EXAnLCT8SBjQfXs\n"
    "-----END CERTIFICATE-----\n";

// At most this many of the structure's certificates serve as roots in turn.
constexpr int kRootsTried = 3;

void Use(HostedLibrary& library, Variable* structure) {
    Variable* certificates = library.Text("");
    int count = library.Call("pkcs7_get_certs", {structure, certificates});
    library.Call("pkcs7_get_signer_info", {structure, library.Text("")});
    Variable* root = library.Int(0);
    if (library.Call("x509_load_mem", {library.Text(kRoot), root}) == 1) {
        library.Call("pkcs7_verify", {structure, root, library.Text("")});
        library.Call("pkcs7_verify", {structure, root, library.Text("content\n")});
    }
    for (int i = 1; i <= count && i <= kRootsTried; i++) {
        Variable* handle = library.Int(library.Element(certificates, i));
        library.Call("pkcs7_verify", {structure, handle, library.Text("")});
    }
    library.Call("pkcs7_free", {structure});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return RunCryptoInput(data, size, [](HostedLibrary& library, Variable* bytes) {
        for (const char* format : {"der", "pem"}) {
            Variable* structure = library.Int(0);
            if (library.Call("pkcs7_load_mem", {bytes, library.Text(format), structure}) == 1) {
                Use(library, structure);
            }
        }
    });
}
