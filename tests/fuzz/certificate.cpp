// Certificates through the x509 rows of the crypto library: read as PEM (from a variable and
// from a file) and as DER, then taken apart, digested, written back, and verified against the
// certificates of the same input as trusted ones.
#include "tests/fuzz/CryptoLibrary.h"

namespace {

void Use(HostedLibrary& library, Variable* handle, Variable* trusted) {
    library.Call("x509_get_subject_name", {handle, library.Text("")});
    library.Call("x509_get_issuer_name", {handle, library.Text("")});
    library.Call("x509_get_extensions", {handle, library.Text("")});
    library.Call("x509_digest", {handle, library.Text("sha256"), library.Text("")});
    library.Call("x509_pubkey_digest", {handle, library.Text("sha1"), library.Text("")});
    library.Call("x509_save_mem", {library.Text(""), handle, library.Text("pem")});
    library.Call("x509_save_mem", {library.Text(""), handle, library.Text("der")});
    library.Call("x509_verify", {handle, trusted});
    Variable* rsa = library.Int(0);
    if (library.Call("x509_rsa_publickey", {handle, rsa}) == 1) library.Call("rsa_free", {rsa});
    Variable* key = library.Int(0);
    if (library.Call("evp_pkey_load_pubkey_x509", {handle, key}) == 1) {
        library.Call("evp_pkey_free", {key});
    }
    library.Call("x509_free", {handle});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return RunCryptoInput(data, size, [data, size](HostedLibrary& library, Variable* bytes) {
        Variable* handle = library.Int(0);
        if (library.Call("x509_load_mem", {bytes, handle}) == 1) Use(library, handle, bytes);
        for (const char* format : {"der", "pem"}) {
            handle = library.Int(0);
            if (library.Call("x509_load_mem_format", {bytes, library.Text(format), handle}) == 1) {
                Use(library, handle, bytes);
            }
        }
        library.WriteData("input", data, size);
        handle = library.Int(0);
        if (library.Call("x509_load", {library.Text("input"), handle}) == 1) {
            library.Call("x509_free", {handle});
        }
    });
}
