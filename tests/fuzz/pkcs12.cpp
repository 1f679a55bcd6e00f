// PKCS#12 bundles through the crypto library: taken apart by pkcs12_load_mem and read for their
// key by evp_pkey_load_mem, with the pass phrase the seeds are made under and with an empty one;
// each key and certificate handed out is used once and freed.
#include "tests/fuzz/CryptoLibrary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return RunCryptoInput(data, size, [](HostedLibrary& library, Variable* bytes) {
        for (const char* passphrase : {"fuzzing", ""}) {
            Variable* key = library.Int(0);
            Variable* certificate = library.Int(0);
            Variable* authorities = library.Text("");
            if (library.Call("pkcs12_load_mem", {bytes, library.Text(passphrase), key, certificate,
                                                 authorities}) == 1) {
                library.Call("evp_pkey_free", {key});
                library.Call("x509_get_subject_name", {certificate, library.Text("")});
                library.Call("x509_free", {certificate});
                for (int i = 1;; i++) {
                    int handle = library.Element(authorities, i);
                    if (handle <= 0) break;
                    library.Call("x509_free", {library.Int(handle)});
                }
            }
            key = library.Int(0);
            if (library.Call("evp_pkey_load_mem",
                             {bytes, library.Text("pkcs12"), library.Text(passphrase), key}) == 1) {
                library.Call("evp_pkey_free", {key});
            }
        }
    });
}
