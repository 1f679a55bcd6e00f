// The crypto library's descriptor table: 82 rows in the order scripts and the compiler know them.
#include <string_view>

#include "builtins/ZKBCrypto/CryptoBuiltins.h"

namespace {

// Counts the bytes before the terminator at compile time for literals, so every name's stored
// length matches its text; for example, "rsa" gives 3.
constexpr std::uint32_t Length(const char* text) {
    return static_cast<std::uint32_t>(std::string_view(text).size());
}
// A plain input parameter, marked with flag 0.
constexpr BuiltinParameterEntry In(const char* name) { return {name, Length(name), 0}; }
// Marked kByReference so the entry can write back into the caller's variable, for example a new
// handle number or an output buffer.
constexpr BuiltinParameterEntry Ref(const char* name) {
    return {name, Length(name), BuiltinParameterEntry::kByReference};
}

// Order matters because entries read parameters by index. CryptoFreeBuiltin reads the handle at
// index 0, the only name in each free array, and bi_crypto_library_version reads info at index 0
// of kVersion.
constexpr BuiltinParameterEntry kGenerateFiles[] = {In("pubkey_file"), In("privkey_file"),
                                                    In("bits"), In("e"), In("passphrase")};
// The in-memory variant replaces the two file names with by-reference outputs that receive the key
// texts; bits, e and passphrase stay inputs.
constexpr BuiltinParameterEntry kGenerateMem[] = {Ref("pubkey"), Ref("privkey"), In("bits"),
                                                  In("e"), In("passphrase")};
constexpr BuiltinParameterEntry kGenerateMemCipher[] = {
    Ref("pubkey"), Ref("privkey"), In("bits"), In("e"), In("passphrase"), In("ciphername")};
// The loaders take the source as input and rsa by reference, so the loaded key can be written back
// as a handle.
constexpr BuiltinParameterEntry kLoadPublicFile[] = {In("pubkey_file"), Ref("rsa")};
constexpr BuiltinParameterEntry kLoadPublicMem[] = {In("pubkey"), Ref("rsa")};
// Shared by both engine loaders, public and private.
constexpr BuiltinParameterEntry kLoadEngine[] = {In("engine"), In("key_id"), Ref("rsa")};
constexpr BuiltinParameterEntry kLoadPrivateFile[] = {In("privkey_file"), Ref("rsa"),
                                                      In("passphrase")};
constexpr BuiltinParameterEntry kLoadPrivateMem[] = {In("privkey"), Ref("rsa"), In("passphrase")};
constexpr BuiltinParameterEntry kSavePrivateFile[] = {In("privkey_file"), Ref("rsa"),
                                                      In("passphrase")};
// Here privkey is by reference because the saved key text is the output, unlike kLoadPrivateMem,
// where it is the input.
constexpr BuiltinParameterEntry kSavePrivateMem[] = {Ref("privkey"), Ref("rsa"), In("passphrase")};
constexpr BuiltinParameterEntry kSavePrivateMemCipher[] = {Ref("privkey"), Ref("rsa"),
                                                           In("passphrase"), In("ciphername")};
// kRsaEncrypt is shared by rsa_public_encrypt, rsa_public_encrypt_oaep and rsa_private_encrypt.
// kRsaDecrypt below is shared by the two decrypts and rsa_private_decrypt_oaep.
constexpr BuiltinParameterEntry kRsaEncrypt[] = {In("rsa"), In("plaintext"), Ref("encrypted")};
constexpr BuiltinParameterEntry kRsaDecrypt[] = {In("rsa"), In("encrypted"), Ref("plaintext")};
constexpr BuiltinParameterEntry kRsaSign[] = {In("rsa"), In("buffer"), Ref("signature")};
constexpr BuiltinParameterEntry kRsaVerify[] = {In("rsa"), In("buffer"), In("signature")};
// By reference so a free routine can reset the caller's variable; CryptoFreeBuiltin sets it to 0
// after freeing.
constexpr BuiltinParameterEntry kRsaFree[] = {Ref("rsa")};

// Shared by x509_load, x509_load_mem and x509_create, which all take cert and fill x509.
constexpr BuiltinParameterEntry kX509Load[] = {In("cert"), Ref("x509")};
constexpr BuiltinParameterEntry kX509LoadFormat[] = {In("cert"), In("format"), Ref("x509")};
constexpr BuiltinParameterEntry kX509Save[] = {Ref("output"), Ref("x509"), In("format")};
constexpr BuiltinParameterEntry kX509Verify[] = {Ref("x509"), In("trusted_certs")};
constexpr BuiltinParameterEntry kX509Rsa[] = {Ref("x509"), Ref("rsa")};
constexpr BuiltinParameterEntry kX509Name[] = {Ref("x509"), Ref("name")};
constexpr BuiltinParameterEntry kX509Extensions[] = {Ref("x509"), Ref("extensions")};
// Shared by x509_digest and x509_pubkey_digest.
constexpr BuiltinParameterEntry kX509Digest[] = {Ref("x509"), In("digestname"), Ref("digest")};
constexpr BuiltinParameterEntry kX509Free[] = {Ref("x509")};

constexpr BuiltinParameterEntry kRandBytes[] = {In("n")};
constexpr BuiltinParameterEntry kRandEngine[] = {In("engine")};
// Shared by crypto_base64_encode and crypto_base64_decode.
constexpr BuiltinParameterEntry kData[] = {In("data")};
constexpr BuiltinParameterEntry kBfEncrypt[] = {In("key"), In("plaintext"), Ref("encrypted")};
constexpr BuiltinParameterEntry kBfDecrypt[] = {In("key"), In("encrypted"), Ref("plaintext")};
constexpr BuiltinParameterEntry kMd5[] = {In("buffer")};
constexpr BuiltinParameterEntry kMd5File[] = {In("file"), In("location"), Ref("hash")};
// kSha serves both crypto_sha1 and crypto_sha256. kHmac adds a key input for the three HMAC rows.
constexpr BuiltinParameterEntry kSha[] = {Ref("buffer"), In("format"), Ref("result")};
constexpr BuiltinParameterEntry kHmac[] = {Ref("buffer"), In("key"), In("format"), Ref("result")};
// Shared by the four cipher queries: block size, key length, IV length and mode.
constexpr BuiltinParameterEntry kCipherName[] = {In("ciphername")};
constexpr BuiltinParameterEntry kEncrypt[] = {In("ciphername"), In("key"), In("iv"),
                                              In("plaintext"), Ref("encrypted")};
constexpr BuiltinParameterEntry kDecrypt[] = {In("ciphername"), In("key"), In("iv"),
                                              In("encrypted"), Ref("plaintext")};
// Encryption returns both ciphertext and tag by reference. Decryption below takes the tag as an
// input, placed before the ciphertext.
constexpr BuiltinParameterEntry kEncryptAuth[] = {
    In("ciphername"), In("key"),        In("iv"),  In("aad"),
    In("plaintext"),  Ref("encrypted"), Ref("tag")};
constexpr BuiltinParameterEntry kDecryptAuth[] = {
    In("ciphername"), In("key"), In("iv"), In("aad"), In("tag"), In("encrypted"), Ref("plaintext")};
constexpr BuiltinParameterEntry kDigestName[] = {In("digestname")};
constexpr BuiltinParameterEntry kEvpDigest[] = {In("digestname"), Ref("buffer"), Ref("digest")};
constexpr BuiltinParameterEntry kEvpHmac[] = {In("digestname"), In("key"), Ref("buffer"),
                                              Ref("digest")};
constexpr BuiltinParameterEntry kXor[] = {Ref("buffer"), Ref("dest")};
// Shared by crypto_pbkdf1 and crypto_pbkdf2. Only dk, the derived key, is written back.
constexpr BuiltinParameterEntry kPbkdf[] = {In("digestname"), In("password"), In("salt"),
                                            In("iterations"), In("dklen"),    Ref("dk")};

// The pkcs7 and pkey rows pass their handles by reference, even where, as in pkcs7_verify, only
// content is a plain input.
constexpr BuiltinParameterEntry kPkcs7Load[] = {In("data"), In("format"), Ref("pkcs7")};
constexpr BuiltinParameterEntry kPkcs7Certs[] = {Ref("pkcs7"), Ref("x509s")};
constexpr BuiltinParameterEntry kPkcs7Signers[] = {Ref("pkcs7"), Ref("output")};
constexpr BuiltinParameterEntry kPkcs7Verify[] = {Ref("pkcs7"), Ref("root_x509"), In("content")};
constexpr BuiltinParameterEntry kPkcs7Free[] = {Ref("pkcs7")};
constexpr BuiltinParameterEntry kPkcs12Load[] = {In("data"), In("passphrase"), Ref("pkey"),
                                                 Ref("cert"), Ref("ca_certs")};
constexpr BuiltinParameterEntry kPkeyLoad[] = {In("data"), In("format"), In("passphrase"),
                                               Ref("pkey")};
constexpr BuiltinParameterEntry kPkeyLoadPublic[] = {In("data"), In("format"), Ref("pkey")};
constexpr BuiltinParameterEntry kPkeyFromX509[] = {Ref("x509"), Ref("pkey")};
constexpr BuiltinParameterEntry kPkeyDerive[] = {Ref("privkey"), Ref("peer"), Ref("key")};
constexpr BuiltinParameterEntry kPkeyFree[] = {Ref("key")};
constexpr BuiltinParameterEntry kSign[] = {In("digestname"), In("privkey"), In("buffer"),
                                           Ref("signature")};
constexpr BuiltinParameterEntry kVerify[] = {In("digestname"), In("pubkey"), In("buffer"),
                                             In("signature")};
// The ctrl variants insert ctrl third, between the key and buffer, so every later index shifts by
// one compared with kSign and kVerify.
constexpr BuiltinParameterEntry kSignCtrl[] = {In("digestname"), In("privkey"), In("ctrl"),
                                               In("buffer"), Ref("signature")};
constexpr BuiltinParameterEntry kVerifyCtrl[] = {In("digestname"), In("pubkey"), In("ctrl"),
                                                 In("buffer"), In("signature")};
constexpr BuiltinParameterEntry kVersion[] = {In("info")};

// N is deduced from the array reference, so a row's parameter count always matches its array. The
// entry is stored as void*, so code calling through the table must cast it back to the
// ZK_CRYPTO_BUILTIN signature.
template <size_t N>
BuiltinFunctionEntry Row(const char* name, const BuiltinParameterEntry (&parameters)[N],
                         ZK_CRYPTO_BUILTIN((*entry))) {
    return {name, Length(name), static_cast<std::uint32_t>(N), parameters,
            reinterpret_cast<void*>(entry)};
}

// Used for rows that take no parameters: the count is 0 and the list is null.
BuiltinFunctionEntry Row(const char* name, ZK_CRYPTO_BUILTIN((*entry))) {
    return {name, Length(name), 0, nullptr, reinterpret_cast<void*>(entry)};
}

// Rows follow the order of ZK_CRYPTO_EXPORTED_BUILTINS, with each unexported entry placed beside
// related rows; for example, rsa_public_encrypt_oaep follows rsa_public_encrypt. The all-null row
// after the last entry marks the end.
const BuiltinFunctionEntry kFunctions[] = {
    Row("rsa_generate_keypair", kGenerateFiles, bi_rsa_generate_keypair),
    Row("rsa_generate_keypair_mem", kGenerateMem, bi_rsa_generate_keypair_mem),
    Row("rsa_generate_keypair_mem_cipher", kGenerateMemCipher, bi_rsa_generate_keypair_mem_cipher),
    Row("rsa_load_publickey", kLoadPublicFile, bi_rsa_load_publickey),
    Row("rsa_load_publickey_mem", kLoadPublicMem, bi_rsa_load_publickey_mem),
    Row("rsa_load_publickey_engine", kLoadEngine, bi_rsa_load_publickey_engine),
    Row("rsa_load_privatekey", kLoadPrivateFile, bi_rsa_load_privatekey),
    Row("rsa_load_privatekey_mem", kLoadPrivateMem, bi_rsa_load_privatekey_mem),
    Row("rsa_load_privatekey_engine", kLoadEngine, bi_rsa_load_privatekey_engine),
    Row("rsa_save_privatekey", kSavePrivateFile, bi_rsa_save_privatekey),
    Row("rsa_save_privatekey_mem", kSavePrivateMem, bi_rsa_save_privatekey_mem),
    Row("rsa_save_privatekey_mem_cipher", kSavePrivateMemCipher, bi_rsa_save_privatekey_mem_cipher),
    Row("rsa_public_encrypt", kRsaEncrypt, bi_rsa_public_encrypt),
    Row("rsa_public_encrypt_oaep", kRsaEncrypt, RsaPublicEncryptOaep),
    Row("rsa_public_decrypt", kRsaDecrypt, bi_rsa_public_decrypt),
    Row("rsa_private_encrypt", kRsaEncrypt, bi_rsa_private_encrypt),
    Row("rsa_private_decrypt", kRsaDecrypt, bi_rsa_private_decrypt),
    Row("rsa_private_decrypt_oaep", kRsaDecrypt, RsaPrivateDecryptOaep),
    Row("rsa_sign", kRsaSign, bi_rsa_sign),
    Row("rsa_verify", kRsaVerify, bi_rsa_verify),
    Row("rsa_free", kRsaFree, bi_rsa_free),
    Row("x509_load", kX509Load, bi_x509_load),
    Row("x509_load_mem", kX509Load, bi_x509_load_mem),
    Row("x509_load_mem_format", kX509LoadFormat, X509LoadMemFormat),
    Row("x509_save_mem", kX509Save, X509SaveMem),
    Row("x509_create", kX509Load, bi_x509_create),
    Row("x509_verify", kX509Verify, bi_x509_verify),
    Row("x509_rsa_publickey", kX509Rsa, bi_x509_rsa_publickey),
    Row("x509_get_subject_name", kX509Name, bi_x509_get_subject_name),
    Row("x509_get_issuer_name", kX509Name, bi_x509_get_issuer_name),
    Row("x509_get_extensions", kX509Extensions, bi_x509_get_extensions),
    Row("x509_digest", kX509Digest, bi_x509_digest),
    Row("x509_pubkey_digest", kX509Digest, bi_x509_pubkey_digest),
    Row("x509_free", kX509Free, bi_x509_free),
    Row("crypto_rand_bytes", kRandBytes, bi_crypto_rand_bytes),
    Row("crypto_rand_set_rand_engine", kRandEngine, bi_crypto_rand_set_rand_engine),
    Row("crypto_base64_encode", kData, bi_crypto_base64_encode),
    Row("crypto_base64_decode", kData, bi_crypto_base64_decode),
    Row("bf_encrypt", kBfEncrypt, bi_bf_encrypt),
    Row("bf_decrypt", kBfDecrypt, bi_bf_decrypt),
    Row("crypto_md5", kMd5, bi_crypto_md5),
    Row("crypto_md5_file", kMd5File, bi_crypto_md5_file),
    Row("crypto_sha1", kSha, bi_crypto_sha1),
    Row("crypto_sha256", kSha, bi_crypto_sha256),
    Row("crypto_hmac_md5", kHmac, bi_crypto_hmac_md5),
    Row("crypto_hmac_sha1", kHmac, bi_crypto_hmac_sha1),
    Row("crypto_hmac_sha256", kHmac, bi_crypto_hmac_sha256),
    Row("crypto_cipher_block_size", kCipherName, bi_crypto_cipher_block_size),
    Row("crypto_cipher_key_length", kCipherName, bi_crypto_cipher_key_length),
    Row("crypto_cipher_iv_length", kCipherName, bi_crypto_cipher_iv_length),
    Row("crypto_cipher_mode", kCipherName, bi_crypto_cipher_mode),
    Row("crypto_evp_encrypt", kEncrypt, bi_crypto_evp_encrypt),
    Row("crypto_evp_decrypt", kDecrypt, bi_crypto_evp_decrypt),
    Row("crypto_evp_encrypt_auth", kEncryptAuth, bi_crypto_evp_encrypt_auth),
    Row("crypto_evp_decrypt_auth", kDecryptAuth, bi_crypto_evp_decrypt_auth),
    Row("crypto_digest_block_size", kDigestName, bi_crypto_digest_block_size),
    Row("crypto_digest_size", kDigestName, bi_crypto_digest_size),
    Row("crypto_evp_digest", kEvpDigest, bi_crypto_evp_digest),
    Row("crypto_evp_hmac", kEvpHmac, bi_crypto_evp_hmac),
    Row("crypto_xor", kXor, bi_crypto_xor),
    Row("crypto_pbkdf1", kPbkdf, bi_crypto_pbkdf1),
    Row("crypto_pbkdf2", kPbkdf, bi_crypto_pbkdf2),
    Row("pkcs7_load_mem", kPkcs7Load, bi_pkcs7_load_mem),
    Row("pkcs7_get_certs", kPkcs7Certs, bi_pkcs7_get_certs),
    Row("pkcs7_get_signer_info", kPkcs7Signers, bi_pkcs7_get_signer_info),
    Row("pkcs7_verify", kPkcs7Verify, bi_pkcs7_verify),
    Row("pkcs7_free", kPkcs7Free, bi_pkcs7_free),
    Row("pkcs12_load_mem", kPkcs12Load, Pkcs12LoadMem),
    Row("evp_pkey_load_mem", kPkeyLoad, bi_evp_pkey_load_mem),
    Row("evp_pkey_load_pubkey_mem", kPkeyLoadPublic, bi_evp_pkey_load_pubkey_mem),
    Row("evp_pkey_load_pubkey_x509", kPkeyFromX509, EvpPkeyLoadPubkeyX509),
    Row("evp_pkey_derive", kPkeyDerive, bi_evp_pkey_derive),
    Row("evp_pkey_free", kPkeyFree, bi_evp_pkey_free),
    Row("crypto_evp_sign", kSign, CryptoEvpSign),
    Row("crypto_evp_verify", kVerify, CryptoEvpVerify),
    Row("crypto_evp_sign_ctrl", kSignCtrl, CryptoEvpSignCtrl),
    Row("crypto_evp_verify_ctrl", kVerifyCtrl, CryptoEvpVerifyCtrl),
    Row("crypto_library_version", kVersion, bi_crypto_library_version),
    Row("crypto_last_error", bi_crypto_last_error),
    Row("crypto_last_ssl_error", bi_crypto_last_ssl_error),
    Row("crypto_next_error", bi_crypto_next_error),
    Row("crypto_clear_error", bi_crypto_clear_error),
    {nullptr, 0, 0, nullptr, nullptr},
};

// 83 elements: 72 exported rows, 10 unexported rows and the null end row. Adding or removing a row
// without updating this count fails the build.
static_assert(sizeof kFunctions / sizeof kFunctions[0] == 83, "82 rows and the end row");

// Joins the descriptor version from BuiltinFunctionTable::kVersion to the rows; the second field
// is left 0.
const BuiltinFunctionTable kTable = {BuiltinFunctionTable::kVersion, 0, kFunctions};

}  // namespace

// The library's single lookup point. The returned pointer refers to a namespace-scope object with
// static storage, so it stays valid while the library stays loaded.
ZIRK_EXPORT const BuiltinFunctionTable* zirk_function_table() { return &kTable; }
