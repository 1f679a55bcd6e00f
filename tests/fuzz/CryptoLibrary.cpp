#include "tests/fuzz/CryptoLibrary.h"

#include <openssl/provider.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The engine loads its providers; loading one explicitly turns off the implicit default, so
// both are loaded, for the process, and unloaded at its end (after the library: statics end in
// the reverse order of their making).
class Providers {
   public:
    Providers()
        : default_(OSSL_PROVIDER_load(nullptr, "default")),
          legacy_(OSSL_PROVIDER_load(nullptr, "legacy")) {
        if (default_ == nullptr || legacy_ == nullptr) {
            std::fprintf(stderr, "Cannot load the OpenSSL providers\n");
            std::exit(2);
        }
    }
    ~Providers() {
        OSSL_PROVIDER_unload(legacy_);
        OSSL_PROVIDER_unload(default_);
    }
    Providers(const Providers&) = delete;
    Providers& operator=(const Providers&) = delete;

   private:
    OSSL_PROVIDER* default_;
    OSSL_PROVIDER* legacy_;
};

}  // namespace

HostedLibrary* BeginCryptoInput(const uint8_t* data, size_t size, Variable** bytes) {
    if (size > kCryptoInputLimit) return nullptr;
    static Providers providers;
    static HostedLibrary library(ZKB_CRYPTO_LIBRARY);
    library.Begin()->SetSSLLibrary(OPENSSL_CRYPTO_LIBRARY_PATH);
    *bytes = library.Bytes(data, size);
    return &library;
}
