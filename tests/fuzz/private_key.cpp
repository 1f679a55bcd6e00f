// Keys through the key readers of the crypto library: private keys as DER, as PEM (plain,
// encrypted in the traditional form or as PKCS#8) with the pass phrase the seeds are encrypted
// under and with none, public keys as DER and PEM, and RSA keys through the rsa rows from
// variables and files. Each key read is used once: a signature made and checked, a secret
// derived with itself.
#include "tests/fuzz/CryptoLibrary.h"

namespace {

constexpr char kPassphrase[] = "fuzzing";

void UseKey(HostedLibrary& library, Variable* key) {
    Variable* signature = library.Text("");
    if (library.Call("crypto_evp_sign",
                     {library.Text("sha256"), key, library.Text("message"), signature}) == 1) {
        library.Call("crypto_evp_verify",
                     {library.Text("sha256"), key, library.Text("message"), signature});
    }
    library.Call("evp_pkey_derive", {key, key, library.Text("")});
    library.Call("evp_pkey_free", {key});
}

void UseRsa(HostedLibrary& library, Variable* rsa, bool private_key) {
    if (private_key) {
        Variable* signature = library.Text("");
        library.Call("rsa_sign", {rsa, library.Text("message"), signature});
    } else {
        library.Call("rsa_verify", {rsa, library.Text("message"), library.Text("signature")});
    }
    library.Call("rsa_free", {rsa});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return RunCryptoInput(data, size, [data, size](HostedLibrary& library, Variable* bytes) {
        struct Read {
            const char* format;
            const char* passphrase;
        };
        for (auto [format, passphrase] :
             {Read{"der", ""}, Read{"pem", kPassphrase}, Read{"pem", ""}}) {
            Variable* key = library.Int(0);
            if (library.Call("evp_pkey_load_mem",
                             {bytes, library.Text(format), library.Text(passphrase), key}) == 1) {
                UseKey(library, key);
            }
        }
        for (const char* format : {"der", "pem"}) {
            Variable* key = library.Int(0);
            if (library.Call("evp_pkey_load_pubkey_mem", {bytes, library.Text(format), key}) == 1) {
                UseKey(library, key);
            }
        }
        Variable* rsa = library.Int(0);
        if (library.Call("rsa_load_privatekey_mem", {bytes, rsa, library.Text(kPassphrase)}) == 1) {
            UseRsa(library, rsa, true);
        }
        rsa = library.Int(0);
        if (library.Call("rsa_load_publickey_mem", {bytes, rsa}) == 1) UseRsa(library, rsa, false);
        library.WriteData("key", data, size);
        rsa = library.Int(0);
        if (library.Call("rsa_load_privatekey", {library.Text("key"), rsa, library.Text("")}) ==
            1) {
            library.Call("rsa_free", {rsa});
        }
        rsa = library.Int(0);
        if (library.Call("rsa_load_publickey", {library.Text("key"), rsa}) == 1) {
            library.Call("rsa_free", {rsa});
        }
    });
}
