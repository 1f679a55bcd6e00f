// The entries of the crypto library's descriptor rows. Most are exported as bi_ plus the row's
// name; the rows listed last have entries of their own that the library does not export.
#pragma once

#include "hostbinding/HostInterface.h"

// Every entry, exported or not, has this one signature: the calling program, its parameter hash
// read by index, the result variable, and a cache slot handed to CryptoStateAccess. The table file
// also uses the macro with (*entry) as the name. That turns it into a parameter of
// pointer-to-entry type, so a row can only be built from a function of exactly this shape.
#define ZK_CRYPTO_BUILTIN(name) \
    void name(zkProgram program, zkVariableHash parameters, zkVariable result, void** cache)

// Exported entries, in row order.
// clang-format off
#define ZK_CRYPTO_EXPORTED_BUILTINS(X)                                                             \
    X(rsa_generate_keypair)                                                                        \
    X(rsa_generate_keypair_mem)                                                                    \
    X(rsa_generate_keypair_mem_cipher)                                                             \
    X(rsa_load_publickey)                                                                          \
    X(rsa_load_publickey_mem)                                                                      \
    X(rsa_load_publickey_engine)                                                                   \
    X(rsa_load_privatekey)                                                                         \
    X(rsa_load_privatekey_mem)                                                                     \
    X(rsa_load_privatekey_engine)                                                                  \
    X(rsa_save_privatekey)                                                                         \
    X(rsa_save_privatekey_mem)                                                                     \
    X(rsa_save_privatekey_mem_cipher)                                                              \
    X(rsa_public_encrypt)                                                                          \
    X(rsa_public_decrypt)                                                                          \
    X(rsa_private_encrypt)                                                                         \
    X(rsa_private_decrypt)                                                                         \
    X(rsa_sign)                                                                                    \
    X(rsa_verify)                                                                                  \
    X(rsa_free)                                                                                    \
    X(x509_load)                                                                                   \
    X(x509_load_mem)                                                                               \
    X(x509_create)                                                                                 \
    X(x509_verify)                                                                                 \
    X(x509_rsa_publickey)                                                                          \
    X(x509_get_subject_name)                                                                       \
    X(x509_get_issuer_name)                                                                        \
    X(x509_get_extensions)                                                                         \
    X(x509_digest)                                                                                 \
    X(x509_pubkey_digest)                                                                          \
    X(x509_free)                                                                                   \
    X(crypto_rand_bytes)                                                                           \
    X(crypto_rand_set_rand_engine)                                                                 \
    X(crypto_base64_encode)                                                                        \
    X(crypto_base64_decode)                                                                        \
    X(bf_encrypt)                                                                                  \
    X(bf_decrypt)                                                                                  \
    X(crypto_md5)                                                                                  \
    X(crypto_md5_file)                                                                             \
    X(crypto_sha1)                                                                                 \
    X(crypto_sha256)                                                                               \
    X(crypto_hmac_md5)                                                                             \
    X(crypto_hmac_sha1)                                                                            \
    X(crypto_hmac_sha256)                                                                          \
    X(crypto_cipher_block_size)                                                                    \
    X(crypto_cipher_key_length)                                                                    \
    X(crypto_cipher_iv_length)                                                                     \
    X(crypto_cipher_mode)                                                                          \
    X(crypto_evp_encrypt)                                                                          \
    X(crypto_evp_decrypt)                                                                          \
    X(crypto_evp_encrypt_auth)                                                                     \
    X(crypto_evp_decrypt_auth)                                                                     \
    X(crypto_digest_block_size)                                                                    \
    X(crypto_digest_size)                                                                          \
    X(crypto_evp_digest)                                                                           \
    X(crypto_evp_hmac)                                                                             \
    X(crypto_xor)                                                                                  \
    X(crypto_pbkdf1)                                                                               \
    X(crypto_pbkdf2)                                                                               \
    X(pkcs7_load_mem)                                                                              \
    X(pkcs7_get_certs)                                                                             \
    X(pkcs7_get_signer_info)                                                                       \
    X(pkcs7_verify)                                                                                \
    X(pkcs7_free)                                                                                  \
    X(evp_pkey_load_mem)                                                                           \
    X(evp_pkey_load_pubkey_mem)                                                                    \
    X(evp_pkey_derive)                                                                             \
    X(evp_pkey_free)                                                                               \
    X(crypto_library_version)                                                                      \
    X(crypto_last_error)                                                                           \
    X(crypto_last_ssl_error)                                                                       \
    X(crypto_next_error)                                                                           \
    X(crypto_clear_error)
// clang-format on

#define ZK_DECLARE_EXPORTED_CRYPTO_BUILTIN(name) ZIRK_EXPORT ZK_CRYPTO_BUILTIN(bi_##name);
// Each listed name becomes a declaration of ZIRK_EXPORT void bi_<name>(...); for example, rsa_free
// declares bi_rsa_free. The list holds 72 names, and the descriptor table refers to each bi_ entry
// exactly once, in this same order. The table is written by hand, so a name added here also needs
// its own Row there and a higher count in its static_assert.
ZK_CRYPTO_EXPORTED_BUILTINS(ZK_DECLARE_EXPORTED_CRYPTO_BUILTIN)
#undef ZK_DECLARE_EXPORTED_CRYPTO_BUILTIN

// Entries without an export.
ZK_CRYPTO_BUILTIN(RsaPublicEncryptOaep);
// Without ZIRK_EXPORT, this entry is reachable only through the row rsa_private_decrypt_oaep. That
// row follows rsa_private_decrypt and shares its rsa, encrypted and by-reference plaintext
// parameters. These ten unexported entries and the 72 exported ones make up the table's 82 rows.
ZK_CRYPTO_BUILTIN(RsaPrivateDecryptOaep);
// Reached through the row x509_load_mem_format. It takes cert and format as inputs and x509 by
// reference, one input more than x509_load_mem.
ZK_CRYPTO_BUILTIN(X509LoadMemFormat);
// Reached through the row x509_save_mem. Its output and x509 parameters are both by reference, and
// format is an input.
ZK_CRYPTO_BUILTIN(X509SaveMem);
// Reached through the row pkcs12_load_mem. It takes data and passphrase as inputs and pkey, cert
// and ca_certs by reference, so one call can write three outputs.
ZK_CRYPTO_BUILTIN(Pkcs12LoadMem);
// Reached through the row evp_pkey_load_pubkey_x509, whose two parameters, x509 and pkey, are both
// by reference.
ZK_CRYPTO_BUILTIN(EvpPkeyLoadPubkeyX509);
// Reached through the row crypto_evp_sign. It takes digestname, privkey and buffer as inputs and
// writes signature by reference.
ZK_CRYPTO_BUILTIN(CryptoEvpSign);
// Reached through the row crypto_evp_verify. Here signature is an input, so nothing comes back
// except through result.
ZK_CRYPTO_BUILTIN(CryptoEvpVerify);
// Same parameters as CryptoEvpSign, with a ctrl input inserted third, before buffer.
ZK_CRYPTO_BUILTIN(CryptoEvpSignCtrl);
// Same parameters as CryptoEvpVerify, with a ctrl input inserted third, before buffer.
ZK_CRYPTO_BUILTIN(CryptoEvpVerifyCtrl);
