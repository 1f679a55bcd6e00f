// The OpenSSL entry points the crypto library uses, as fields of one record filled at run time
// with the addresses the host hands out by name (zkProgram_SSL_Function). The library never
// links OpenSSL: its headers serve for the types only. A field is null when its name was not
// looked up for the OpenSSL version in use or the host did not find it.
//
// ZK_OPENSSL_FUNCTIONS(X) lists every field once as X(name, result, parameters); the field's
// name is the OpenSSL function's own. Names that only older versions export (SSLeay, sk_num,
// HMAC_CTX_init, ...) are macros or absent in the 3.0 headers, so their aliases are removed
// below and their types written out.
#pragma once

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/buffer.h>
#include <openssl/crypto.h>
#include <openssl/engine.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#undef SSLeay
#undef SSLeay_version
#undef EVP_CIPHER_CTX_init
#undef EVP_CIPHER_CTX_cleanup
#undef EVP_PKEY_size
#undef sk_num
#undef sk_value
#undef sk_pop_free
#undef EVP_MD_CTX_create
#undef EVP_MD_CTX_destroy
#undef EVP_CIPHER_block_size
#undef EVP_CIPHER_key_length
#undef EVP_CIPHER_iv_length
#undef EVP_CIPHER_flags
#undef EVP_MD_block_size
#undef EVP_MD_size

using SslElementFree = void (*)(void*);
using SslStack = OPENSSL_STACK;

// Each entry X(name, result, parameters) must keep its parameter list in parentheses, because the
// field macro pastes that list straight after the pointer declarator. Notes inside the list are
// written as block comments: line splicing happens before comments are removed, so a line comment
// would swallow every entry after it. The grouping under those notes only orders the entries. It
// does not decide binding, so an entry may sit in any group without changing its field. Adding an
// entry also means raising kOpenSSLFunctionCount by one, or the static_assert below fails.
#define ZK_OPENSSL_FUNCTIONS(X)                                                                    \
    /* Version probe and the pre-1.1 names */                                                      \
    X(SSLeay, unsigned long, ())                                                                   \
    X(OpenSSL_version_num, unsigned long, ())                                                      \
    X(SSLeay_version, const char*, (int))                                                          \
    X(EVP_CIPHER_CTX_init, int, (EVP_CIPHER_CTX*))                                                 \
    X(EVP_CIPHER_CTX_cleanup, int, (EVP_CIPHER_CTX*))                                              \
    X(EVP_PKEY_size, int, (const EVP_PKEY*))                                                       \
    X(sk_num, int, (const SslStack*))                                                              \
    X(sk_value, void*, (const SslStack*, int))                                                     \
    X(sk_pop_free, void, (SslStack*, SslElementFree))                                              \
    X(EVP_MD_CTX_create, EVP_MD_CTX*, ())                                                          \
    X(EVP_MD_CTX_destroy, void, (EVP_MD_CTX*))                                                     \
    X(EVP_CIPHER_CTX_new, EVP_CIPHER_CTX*, ())                                                     \
    X(EVP_CIPHER_CTX_free, void, (EVP_CIPHER_CTX*))                                                \
    X(EVP_CIPHER_block_size, int, (const EVP_CIPHER*))                                             \
    X(EVP_CIPHER_key_length, int, (const EVP_CIPHER*))                                             \
    X(EVP_CIPHER_iv_length, int, (const EVP_CIPHER*))                                              \
    X(EVP_CIPHER_flags, unsigned long, (const EVP_CIPHER*))                                        \
    X(HMAC_CTX_init, void, (HMAC_CTX*))                                                            \
    X(HMAC_CTX_cleanup, void, (HMAC_CTX*))                                                         \
    X(HMAC_cleanup, void, (HMAC_CTX*))                                                             \
    /* 1.1.0 and later */                                                                          \
    X(OpenSSL_version, const char*, (int))                                                         \
    X(EVP_CIPHER_CTX_reset, int, (EVP_CIPHER_CTX*))                                                \
    X(EVP_MD_CTX_new, EVP_MD_CTX*, ())                                                             \
    X(EVP_MD_CTX_free, void, (EVP_MD_CTX*))                                                        \
    X(HMAC_CTX_reset, int, (HMAC_CTX*))                                                            \
    X(HMAC_CTX_new, HMAC_CTX*, ())                                                                 \
    X(HMAC_CTX_free, void, (HMAC_CTX*))                                                            \
    X(OPENSSL_sk_num, int, (const SslStack*))                                                      \
    X(OPENSSL_sk_value, void*, (const SslStack*, int))                                             \
    X(OPENSSL_sk_pop_free, void, (SslStack*, SslElementFree))                                      \
    /* 3.0.0 and later */                                                                          \
    X(EVP_CIPHER_get_block_size, int, (const EVP_CIPHER*))                                         \
    X(EVP_CIPHER_get_key_length, int, (const EVP_CIPHER*))                                         \
    X(EVP_CIPHER_get_iv_length, int, (const EVP_CIPHER*))                                          \
    X(EVP_CIPHER_get_flags, unsigned long, (const EVP_CIPHER*))                                    \
    X(EVP_PKEY_get_size, int, (const EVP_PKEY*))                                                   \
    X(EVP_MD_get_block_size, int, (const EVP_MD*))                                                 \
    X(EVP_MD_get_size, int, (const EVP_MD*))                                                       \
    /* Every version */                                                                            \
    X(RSA_free, void, (RSA*))                                                                      \
    X(RSA_generate_key, RSA*, (int, unsigned long, void (*)(int, int, void*), void*))              \
    X(RSA_size, int, (const RSA*))                                                                 \
    X(RSA_public_encrypt, int, (int, const unsigned char*, unsigned char*, RSA*, int))             \
    X(RSA_public_decrypt, int, (int, const unsigned char*, unsigned char*, RSA*, int))             \
    X(RSA_private_encrypt, int, (int, const unsigned char*, unsigned char*, RSA*, int))            \
    X(RSA_private_decrypt, int, (int, const unsigned char*, unsigned char*, RSA*, int))            \
    X(PEM_read_bio_RSAPrivateKey, RSA*, (BIO*, RSA**, pem_password_cb*, void*))                    \
    X(PEM_write_bio_PKCS8PrivateKey, int,                                                          \
      (BIO*, const EVP_PKEY*, const EVP_CIPHER*, const char*, int, pem_password_cb*, void*))       \
    X(PEM_read_bio_RSAPublicKey, RSA*, (BIO*, RSA**, pem_password_cb*, void*))                     \
    X(PEM_write_bio_RSAPublicKey, int, (BIO*, const RSA*))                                         \
    X(X509_free, void, (X509*))                                                                    \
    X(X509_get_pubkey, EVP_PKEY*, (X509*))                                                         \
    X(d2i_X509_bio, X509*, (BIO*, X509**))                                                         \
    X(PEM_read_bio_X509, X509*, (BIO*, X509**, pem_password_cb*, void*))                           \
    X(i2d_X509_bio, int, (BIO*, const X509*))                                                      \
    X(PEM_write_bio_X509, int, (BIO*, const X509*))                                                \
    X(X509_STORE_new, X509_STORE*, ())                                                             \
    X(X509_STORE_add_cert, int, (X509_STORE*, X509*))                                              \
    X(X509_STORE_free, void, (X509_STORE*))                                                        \
    X(X509_STORE_CTX_new, X509_STORE_CTX*, ())                                                     \
    X(X509_STORE_CTX_init, int, (X509_STORE_CTX*, X509_STORE*, X509*, STACK_OF(X509)*))            \
    X(X509_STORE_CTX_free, void, (X509_STORE_CTX*))                                                \
    X(X509_verify_cert, int, (X509_STORE_CTX*))                                                    \
    X(EVP_PKEY_new, EVP_PKEY*, ())                                                                 \
    X(EVP_PKEY_free, void, (EVP_PKEY*))                                                            \
    X(EVP_PKEY_assign, int, (EVP_PKEY*, int, void*))                                               \
    X(EVP_PKEY_get1_RSA, RSA*, (EVP_PKEY*))                                                        \
    X(PKCS5_PBE_add, void, ())                                                                     \
    X(PKCS12_PBE_add, void, ())                                                                    \
    X(EVP_des_ede3_cbc, const EVP_CIPHER*, ())                                                     \
    X(BIO_new, BIO*, (const BIO_METHOD*))                                                          \
    X(BIO_new_mem_buf, BIO*, (const void*, int))                                                   \
    X(BIO_free, int, (BIO*))                                                                       \
    X(BIO_s_mem, const BIO_METHOD*, ())                                                            \
    X(BIO_ctrl, long, (BIO*, int, long, void*))                                                    \
    X(RAND_bytes, int, (unsigned char*, int))                                                      \
    X(RAND_get_rand_method, const RAND_METHOD*, ())                                                \
    X(RAND_set_rand_method, int, (const RAND_METHOD*))                                             \
    X(EVP_EncryptInit, int,                                                                        \
      (EVP_CIPHER_CTX*, const EVP_CIPHER*, const unsigned char*, const unsigned char*))            \
    X(EVP_EncryptUpdate, int, (EVP_CIPHER_CTX*, unsigned char*, int*, const unsigned char*, int))  \
    X(EVP_EncryptFinal, int, (EVP_CIPHER_CTX*, unsigned char*, int*))                              \
    X(EVP_DecryptInit, int,                                                                        \
      (EVP_CIPHER_CTX*, const EVP_CIPHER*, const unsigned char*, const unsigned char*))            \
    X(EVP_DecryptUpdate, int, (EVP_CIPHER_CTX*, unsigned char*, int*, const unsigned char*, int))  \
    X(EVP_DecryptFinal, int, (EVP_CIPHER_CTX*, unsigned char*, int*))                              \
    X(EVP_DigestInit, int, (EVP_MD_CTX*, const EVP_MD*))                                           \
    X(EVP_DigestUpdate, int, (EVP_MD_CTX*, const void*, size_t))                                   \
    X(EVP_DigestFinal, int, (EVP_MD_CTX*, unsigned char*, unsigned int*))                          \
    X(EVP_SignFinal, int, (EVP_MD_CTX*, unsigned char*, unsigned int*, EVP_PKEY*))                 \
    X(EVP_VerifyFinal, int, (EVP_MD_CTX*, const unsigned char*, unsigned int, EVP_PKEY*))          \
    X(EVP_DigestSignInit, int, (EVP_MD_CTX*, EVP_PKEY_CTX**, const EVP_MD*, ENGINE*, EVP_PKEY*))   \
    X(EVP_DigestSignFinal, int, (EVP_MD_CTX*, unsigned char*, size_t*))                            \
    X(EVP_DigestVerifyInit, int, (EVP_MD_CTX*, EVP_PKEY_CTX**, const EVP_MD*, ENGINE*, EVP_PKEY*)) \
    X(EVP_DigestVerifyFinal, int, (EVP_MD_CTX*, const unsigned char*, size_t))                     \
    X(EVP_CIPHER_CTX_ctrl, int, (EVP_CIPHER_CTX*, int, int, void*))                                \
    X(EVP_bf_ecb, const EVP_CIPHER*, ())                                                           \
    X(EVP_get_cipherbyname, const EVP_CIPHER*, (const char*))                                      \
    X(EVP_sha1, const EVP_MD*, ())                                                                 \
    X(EVP_sha256, const EVP_MD*, ())                                                               \
    X(EVP_get_digestbyname, const EVP_MD*, (const char*))                                          \
    X(EVP_MD_block_size, int, (const EVP_MD*))                                                     \
    X(EVP_MD_size, int, (const EVP_MD*))                                                           \
    X(ERR_get_error, unsigned long, ())                                                            \
    X(ERR_clear_error, void, ())                                                                   \
    X(ERR_reason_error_string, const char*, (unsigned long))                                       \
    X(SHA1, unsigned char*, (const unsigned char*, size_t, unsigned char*))                        \
    X(SHA256, unsigned char*, (const unsigned char*, size_t, unsigned char*))                      \
    X(HMAC_Init, int, (HMAC_CTX*, const void*, int, const EVP_MD*))                                \
    X(HMAC_Update, int, (HMAC_CTX*, const unsigned char*, size_t))                                 \
    X(HMAC_Final, int, (HMAC_CTX*, unsigned char*, unsigned int*))                                 \
    X(HMAC, unsigned char*,                                                                        \
      (const EVP_MD*, const void*, int, const unsigned char*, size_t, unsigned char*,              \
       unsigned int*))                                                                             \
    X(RSA_up_ref, int, (RSA*))                                                                     \
    X(ENGINE_by_id, ENGINE*, (const char*))                                                        \
    X(ENGINE_init, int, (ENGINE*))                                                                 \
    X(ENGINE_finish, int, (ENGINE*))                                                               \
    X(ENGINE_free, int, (ENGINE*))                                                                 \
    X(ENGINE_load_public_key, EVP_PKEY*, (ENGINE*, const char*, UI_METHOD*, void*))                \
    X(ENGINE_load_private_key, EVP_PKEY*, (ENGINE*, const char*, UI_METHOD*, void*))               \
    X(ENGINE_get_RAND, const RAND_METHOD*, (const ENGINE*))                                        \
    X(d2i_PKCS7_bio, PKCS7*, (BIO*, PKCS7**))                                                      \
    X(PEM_read_bio_PKCS7, PKCS7*, (BIO*, PKCS7**, pem_password_cb*, void*))                        \
    X(OBJ_obj2nid, int, (const ASN1_OBJECT*))                                                      \
    X(X509_dup, X509*, (const X509*))                                                              \
    X(PKCS7_free, void, (PKCS7*))                                                                  \
    X(X509_get_issuer_name, X509_NAME*, (const X509*))                                             \
    X(X509_get_subject_name, X509_NAME*, (const X509*))                                            \
    X(X509_NAME_entry_count, int, (const X509_NAME*))                                              \
    X(X509_NAME_get_entry, X509_NAME_ENTRY*, (const X509_NAME*, int))                              \
    X(X509_NAME_ENTRY_get_object, ASN1_OBJECT*, (const X509_NAME_ENTRY*))                          \
    X(X509_NAME_ENTRY_get_data, ASN1_STRING*, (const X509_NAME_ENTRY*))                            \
    X(OBJ_obj2txt, int, (char*, int, const ASN1_OBJECT*, int))                                     \
    X(ASN1_STRING_data, unsigned char*, (ASN1_STRING*))                                            \
    X(ASN1_STRING_length, int, (const ASN1_STRING*))                                               \
    X(X509_get_ext_count, int, (const X509*))                                                      \
    X(X509_get_ext, X509_EXTENSION*, (const X509*, int))                                           \
    X(X509_EXTENSION_get_object, ASN1_OBJECT*, (X509_EXTENSION*))                                  \
    X(X509_EXTENSION_get_data, ASN1_OCTET_STRING*, (X509_EXTENSION*))                              \
    X(i2a_ASN1_INTEGER, int, (BIO*, const ASN1_INTEGER*))                                          \
    X(PKCS7_get_signer_info, STACK_OF(PKCS7_SIGNER_INFO)*, (PKCS7*))                               \
    X(PKCS7_digest_from_attributes, ASN1_OCTET_STRING*, (STACK_OF(X509_ATTRIBUTE)*))               \
    X(PKCS7_verify, int, (PKCS7*, STACK_OF(X509)*, X509_STORE*, BIO*, BIO*, int))                  \
    X(PKCS7_get_signed_attribute, ASN1_TYPE*, (const PKCS7_SIGNER_INFO*, int))                     \
    X(X509_pubkey_digest, int, (const X509*, const EVP_MD*, unsigned char*, unsigned int*))        \
    X(X509_digest, int, (const X509*, const EVP_MD*, unsigned char*, unsigned int*))               \
    X(d2i_PKCS12_bio, PKCS12*, (BIO*, PKCS12**))                                                   \
    X(PKCS12_parse, int, (PKCS12*, const char*, EVP_PKEY**, X509**, STACK_OF(X509)**))             \
    X(PKCS12_free, void, (PKCS12*))                                                                \
    X(PEM_read_bio_PUBKEY, EVP_PKEY*, (BIO*, EVP_PKEY**, pem_password_cb*, void*))                 \
    X(PEM_read_bio_PrivateKey, EVP_PKEY*, (BIO*, EVP_PKEY**, pem_password_cb*, void*))             \
    X(d2i_PUBKEY_bio, EVP_PKEY*, (BIO*, EVP_PKEY**))                                               \
    X(d2i_PrivateKey_bio, EVP_PKEY*, (BIO*, EVP_PKEY**))                                           \
    X(EVP_PKEY_CTX_new, EVP_PKEY_CTX*, (EVP_PKEY*, ENGINE*))                                       \
    X(EVP_PKEY_derive_init, int, (EVP_PKEY_CTX*))                                                  \
    X(EVP_PKEY_derive_set_peer, int, (EVP_PKEY_CTX*, EVP_PKEY*))                                   \
    X(EVP_PKEY_derive, int, (EVP_PKEY_CTX*, unsigned char*, size_t*))                              \
    X(EVP_PKEY_CTX_free, void, (EVP_PKEY_CTX*))                                                    \
    X(EVP_PKEY_CTX_ctrl_str, int, (EVP_PKEY_CTX*, const char*, const char*))

// Holds one function pointer per ZK_OPENSSL_FUNCTIONS entry, in list order, so callers write
// state->ssl.RSA_size(...) with OpenSSL's own name and signature. Since any field may be null for
// the version in use, callers outside the "Every version" group go through the compatibility
// operations, which pick whichever candidate was bound.
struct OpenSSLFunctions {
// Expands one entry into a pointer field: X(RSA_size, int, (const RSA*)) becomes "int(*RSA_size)
// (const RSA*);". This works only because each function name was #undef'd above wherever a header
// defines it as a macro; otherwise the field name itself would be macro-expanded.
#define ZK_OPENSSL_FIELD(name, result, parameters) result(*name) parameters;
    // A name listed twice would declare the same field twice and fail to compile, so the list can
    // hold each name only once.
    ZK_OPENSSL_FUNCTIONS(ZK_OPENSSL_FIELD)
#undef ZK_OPENSSL_FIELD
};

// The number of distinct names the library can bind.
constexpr int kOpenSSLFunctionCount = 154;
// Ties the entry count to the constant. Each field is a function pointer, so adding or removing an
// entry without updating kOpenSSLFunctionCount breaks the build here, provided function pointers
// and void* have the same size on the platform.
static_assert(sizeof(OpenSSLFunctions) == kOpenSSLFunctionCount * sizeof(void*));
