// An OpenSSL engine for the crypto library's tests, loaded by its id "zirktest" from the
// directory in OPENSSL_ENGINES. Its random source gives bytes of 0x5a, and it loads keys from PEM
// files whose paths serve as key ids.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/engine.h>
#include <openssl/pem.h>
#include <openssl/rand.h>

#include <cstring>

namespace {

const char kId[] = "zirktest";

int Bytes(unsigned char* buffer, int count) {
    std::memset(buffer, 0x5a, static_cast<size_t>(count));
    return 1;
}

int Status() { return 1; }

RAND_METHOD random_method = {nullptr, Bytes, nullptr, nullptr, Bytes, Status};

EVP_PKEY* LoadKey(const char* path, bool private_key) {
    BIO* bio = BIO_new_file(path, "r");
    if (bio == nullptr) return nullptr;
    EVP_PKEY* key = private_key ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr)
                                : PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return key;
}

EVP_PKEY* LoadPrivate(ENGINE*, const char* id, UI_METHOD*, void*) { return LoadKey(id, true); }
EVP_PKEY* LoadPublic(ENGINE*, const char* id, UI_METHOD*, void*) { return LoadKey(id, false); }

int Bind(ENGINE* engine, const char* id) {
    if (id != nullptr && std::strcmp(id, kId) != 0) return 0;
    return ENGINE_set_id(engine, kId) && ENGINE_set_name(engine, "Zirk test engine") &&
           ENGINE_set_RAND(engine, &random_method) &&
           ENGINE_set_load_privkey_function(engine, LoadPrivate) &&
           ENGINE_set_load_pubkey_function(engine, LoadPublic);
}

}  // namespace

extern "C" {
IMPLEMENT_DYNAMIC_CHECK_FN()
IMPLEMENT_DYNAMIC_BIND_FN(Bind)
}
