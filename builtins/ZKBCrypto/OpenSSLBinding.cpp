/*
 * Binds the OpenSSL functions that the program's library exports into the function table in
 * CryptoState, and wraps the calls whose name or form differs between library versions.
 * BindOpenSSL reads the version number first and picks lists of names from it. Each list entry is
 * written into OpenSSLFunctions by its byte offset, and binding stops at the first required name
 * that is absent. The wrappers below use that table: they try the newest accessor first, then the
 * older one, and last read a field of the old record layouts or use a zeroed block of fixed size.
 * Every wrapper depends on BindOpenSSL having filled the table of the same state.
 */
#include "builtins/ZKBCrypto/OpenSSLBinding.h"

#include <cstring>

namespace {

// One name to look up: the field it fills and whether the binding fails without it.
struct Lookup {
    // Byte offset of the function pointer inside OpenSSLFunctions; Find writes the looked-up
    // address there.
    size_t field;
    const char* name;
    bool required;
};

// The macro argument is both the member of OpenSSLFunctions and the exported symbol name, so the
// field and the looked-up string always agree.
#define REQUIRED(name) \
    { offsetof(OpenSSLFunctions, name), #name, true }
#define OPTIONAL(name) \
    { offsetof(OpenSSLFunctions, name), #name, false }

// Used only when the version is below kOpenSSL110. Optional entries left null here send the
// wrappers to the old record layouts or to zeroed blocks.
const Lookup kBefore110[] = {
    REQUIRED(SSLeay_version),
    REQUIRED(EVP_CIPHER_CTX_init),
    REQUIRED(EVP_CIPHER_CTX_cleanup),
    REQUIRED(EVP_PKEY_size),
    REQUIRED(sk_num),
    REQUIRED(sk_value),
    REQUIRED(sk_pop_free),
    OPTIONAL(EVP_MD_CTX_create),
    OPTIONAL(EVP_MD_CTX_destroy),
    OPTIONAL(EVP_CIPHER_CTX_new),
    OPTIONAL(EVP_CIPHER_CTX_free),
    OPTIONAL(EVP_CIPHER_block_size),
    OPTIONAL(EVP_CIPHER_key_length),
    OPTIONAL(EVP_CIPHER_iv_length),
    OPTIONAL(EVP_CIPHER_flags),
    OPTIONAL(HMAC_CTX_init),
    OPTIONAL(HMAC_CTX_cleanup),
    OPTIONAL(HMAC_cleanup),
};

// From kOpenSSL110 on, the context constructors and destructors are required, and the stack
// functions carry the OPENSSL_ prefix.
const Lookup kFrom110[] = {
    REQUIRED(OpenSSL_version),     REQUIRED(EVP_CIPHER_CTX_reset), REQUIRED(EVP_CIPHER_CTX_new),
    REQUIRED(EVP_CIPHER_CTX_free), REQUIRED(EVP_MD_CTX_new),       REQUIRED(EVP_MD_CTX_free),
    REQUIRED(HMAC_CTX_reset),      REQUIRED(HMAC_CTX_new),         REQUIRED(HMAC_CTX_free),
    REQUIRED(OPENSSL_sk_num),      REQUIRED(OPENSSL_sk_value),     REQUIRED(OPENSSL_sk_pop_free),
};

// Only between kOpenSSL110 and kOpenSSL300, where these accessors still have their older names.
const Lookup kFrom110Before300[] = {
    REQUIRED(EVP_CIPHER_block_size), REQUIRED(EVP_CIPHER_key_length),
    REQUIRED(EVP_CIPHER_iv_length),  REQUIRED(EVP_CIPHER_flags),
    REQUIRED(EVP_PKEY_size),
};

// From kOpenSSL300 on, the get_ names are required, and every accessor wrapper tries them first.
const Lookup kFrom300[] = {
    REQUIRED(EVP_CIPHER_get_block_size), REQUIRED(EVP_CIPHER_get_key_length),
    REQUIRED(EVP_CIPHER_get_iv_length),  REQUIRED(EVP_CIPHER_get_flags),
    REQUIRED(EVP_PKEY_get_size),         REQUIRED(EVP_MD_get_block_size),
    REQUIRED(EVP_MD_get_size),
};

// Every version, up to the RSA reference count.
const Lookup kCommon[] = {
    REQUIRED(RSA_free),
    REQUIRED(RSA_generate_key),
    REQUIRED(RSA_size),
    REQUIRED(RSA_public_encrypt),
    REQUIRED(RSA_public_decrypt),
    REQUIRED(RSA_private_encrypt),
    REQUIRED(RSA_private_decrypt),
    REQUIRED(PEM_read_bio_RSAPrivateKey),
    REQUIRED(PEM_write_bio_PKCS8PrivateKey),
    REQUIRED(PEM_read_bio_RSAPublicKey),
    REQUIRED(PEM_write_bio_RSAPublicKey),
    REQUIRED(X509_free),
    REQUIRED(X509_get_pubkey),
    REQUIRED(d2i_X509_bio),
    REQUIRED(PEM_read_bio_X509),
    REQUIRED(i2d_X509_bio),
    REQUIRED(PEM_write_bio_X509),
    REQUIRED(X509_STORE_new),
    REQUIRED(X509_STORE_add_cert),
    REQUIRED(X509_STORE_free),
    REQUIRED(X509_STORE_CTX_new),
    REQUIRED(X509_STORE_CTX_init),
    REQUIRED(X509_STORE_CTX_free),
    REQUIRED(X509_verify_cert),
    REQUIRED(EVP_PKEY_new),
    REQUIRED(EVP_PKEY_free),
    REQUIRED(EVP_PKEY_assign),
    REQUIRED(EVP_PKEY_get1_RSA),
    REQUIRED(PKCS5_PBE_add),
    REQUIRED(PKCS12_PBE_add),
    REQUIRED(EVP_des_ede3_cbc),
    REQUIRED(BIO_new),
    REQUIRED(BIO_new_mem_buf),
    REQUIRED(BIO_free),
    REQUIRED(BIO_s_mem),
    REQUIRED(BIO_ctrl),
    REQUIRED(RAND_bytes),
    // Looked up with the others, but never called: each program keeps its choice of random
    // source for itself (CryptoState), and OpenSSL's process-wide method stays as it is.
    REQUIRED(RAND_get_rand_method),
    REQUIRED(RAND_set_rand_method),
    REQUIRED(EVP_EncryptInit),
    REQUIRED(EVP_EncryptUpdate),
    REQUIRED(EVP_EncryptFinal),
    REQUIRED(EVP_DecryptInit),
    REQUIRED(EVP_DecryptUpdate),
    REQUIRED(EVP_DecryptFinal),
    REQUIRED(EVP_DigestInit),
    REQUIRED(EVP_DigestUpdate),
    REQUIRED(EVP_DigestFinal),
    REQUIRED(EVP_SignFinal),
    REQUIRED(EVP_VerifyFinal),
    OPTIONAL(EVP_DigestSignInit),
    OPTIONAL(EVP_DigestSignFinal),
    OPTIONAL(EVP_DigestVerifyInit),
    OPTIONAL(EVP_DigestVerifyFinal),
    OPTIONAL(EVP_CIPHER_CTX_ctrl),
    REQUIRED(EVP_bf_ecb),
    REQUIRED(EVP_get_cipherbyname),
    REQUIRED(EVP_sha1),
    OPTIONAL(EVP_sha256),
    REQUIRED(EVP_get_digestbyname),
    OPTIONAL(EVP_MD_block_size),
    OPTIONAL(EVP_MD_size),
    REQUIRED(ERR_get_error),
    REQUIRED(ERR_clear_error),
    REQUIRED(ERR_reason_error_string),
    REQUIRED(SHA1),
    OPTIONAL(SHA256),
    REQUIRED(HMAC_Init),
    REQUIRED(HMAC_Update),
    REQUIRED(HMAC_Final),
    REQUIRED(HMAC),
};

// RSA_up_ref is looked up only from kOpenSSL097 on. Below that, TakeRsaReference edits the record
// directly.
const Lookup kFrom097[] = {REQUIRED(RSA_up_ref)};

// Every entry is optional, so this list never fails the binding; it only fills the fields or sets
// them to null.
const Lookup kEngines[] = {
    OPTIONAL(ENGINE_by_id),           OPTIONAL(ENGINE_init),
    OPTIONAL(ENGINE_finish),          OPTIONAL(ENGINE_free),
    OPTIONAL(ENGINE_load_public_key), OPTIONAL(ENGINE_load_private_key),
    OPTIONAL(ENGINE_get_RAND),
};

const Lookup kObjects[] = {
    REQUIRED(d2i_PKCS7_bio),
    REQUIRED(PEM_read_bio_PKCS7),
    REQUIRED(OBJ_obj2nid),
    REQUIRED(X509_dup),
    REQUIRED(PKCS7_free),
    OPTIONAL(X509_get_issuer_name),
    OPTIONAL(X509_get_subject_name),
    OPTIONAL(X509_NAME_entry_count),
    OPTIONAL(X509_NAME_get_entry),
    OPTIONAL(X509_NAME_ENTRY_get_object),
    OPTIONAL(X509_NAME_ENTRY_get_data),
    REQUIRED(OBJ_obj2txt),
    REQUIRED(ASN1_STRING_data),
    REQUIRED(ASN1_STRING_length),
    REQUIRED(X509_get_ext_count),
    REQUIRED(X509_get_ext),
    REQUIRED(X509_EXTENSION_get_object),
    REQUIRED(X509_EXTENSION_get_data),
    OPTIONAL(i2a_ASN1_INTEGER),
    OPTIONAL(PKCS7_get_signer_info),
    OPTIONAL(PKCS7_digest_from_attributes),
    REQUIRED(PKCS7_verify),
    OPTIONAL(PKCS7_get_signed_attribute),
    OPTIONAL(X509_pubkey_digest),
    OPTIONAL(X509_digest),
    OPTIONAL(d2i_PKCS12_bio),
    OPTIONAL(PKCS12_parse),
    OPTIONAL(PKCS12_free),
    REQUIRED(PEM_read_bio_PUBKEY),
    REQUIRED(PEM_read_bio_PrivateKey),
    OPTIONAL(d2i_PUBKEY_bio),
    OPTIONAL(d2i_PrivateKey_bio),
    OPTIONAL(EVP_PKEY_CTX_new),
    OPTIONAL(EVP_PKEY_derive_init),
    OPTIONAL(EVP_PKEY_derive_set_peer),
    OPTIONAL(EVP_PKEY_derive),
    OPTIONAL(EVP_PKEY_CTX_free),
    OPTIONAL(EVP_PKEY_CTX_ctrl_str),
};

#undef REQUIRED
#undef OPTIONAL

// The address is stored even when null, so an absent optional function leaves its field null
// rather than stale. memcpy copies the pointer's bytes into the field whatever its function type.
void* Find(zkProgram program, OpenSSLFunctions* functions, const Lookup& lookup) {
    void* address = zkProgram_SSL_Function(program, lookup.name);
    std::memcpy(reinterpret_cast<char*>(functions) + lookup.field, &address, sizeof address);
    return address;
}

template <size_t N>
bool FindAll(zkProgram program, OpenSSLFunctions* functions, const Lookup (&lookups)[N],
             const char** missing) {
    // Stops at the first required miss and names it. Entries after it in the list keep their
    // earlier values.
    for (const Lookup& lookup : lookups) {
        if (Find(program, functions, lookup) == nullptr && lookup.required) {
            *missing = lookup.name;
            return false;
        }
    }
    return true;
}

// Before 1.1.0 ciphers and digests were open records; these are the leading members of their
// published layouts, which the fallbacks read when no accessor function is exported.
struct LegacyCipher {
    int nid;
    int block_size;
    int key_len;
    int iv_len;
    unsigned long flags;
};
// block_size follows flags and seven pointers here, but only five pointers and no flags in
// LegacyDigest096, so its offset differs. The first three ints, md_size among them, match in both
// layouts.
struct LegacyDigest097 {  // 0.9.7 up to 1.1.0
    int type;
    int pkey_type;
    int md_size;
    unsigned long flags;
    void* functions[7];
    int required_pkey_type[5];
    int block_size;
};
struct LegacyDigest096 {  // before 0.9.7
    int type;
    int pkey_type;
    int md_size;
    void* functions[5];
    int required_pkey_type[5];
    int block_size;
};

// The RSA record before 0.9.7, which has no RSA_up_ref, up to its reference count (the layout
// of the 0.9.6 headers).
struct LegacyRsa096 {
    int pad;
    int version;
    void* meth;
    void* numbers[8];  // n, e, d, p, q, dmp1, dmq1, iqmp
    struct {
        void* sk;
        int dummy;
    } ex_data;
    int references;
};

// Context sizes of OpenSSL 1.0, allocated here when that version offers no constructor.
constexpr size_t kLegacyDigestContextSize = 152;
constexpr size_t kLegacyCipherContextSize = 4216;
constexpr size_t kLegacyHmacContextSize = 528;

// Blocks come from zkProgram_Allocate with a null program and start zeroed. FreeZeroed clears them
// again before freeing.
void* ZeroedBlock(size_t size) {
    void* block = zkProgram_Allocate(nullptr, size);
    if (block != nullptr) std::memset(block, 0, size);
    return block;
}

void FreeZeroed(void* block, size_t size) {
    if (block == nullptr) return;
    std::memset(block, 0, size);
    zkProgram_Free(nullptr, block);
}

}  // namespace

bool BindOpenSSL(zkProgram program, CryptoState* state, const char** missing) {
    OpenSSLFunctions* f = &state->ssl;
    f->SSLeay = reinterpret_cast<unsigned long (*)()>(zkProgram_SSL_Function(program, "SSLeay"));
    f->OpenSSL_version_num = reinterpret_cast<unsigned long (*)()>(
        zkProgram_SSL_Function(program, "OpenSSL_version_num"));
    // At least one of the two version functions must exist, since every later choice depends on
    // the number.
    if (f->SSLeay == nullptr && f->OpenSSL_version_num == nullptr) {
        *missing = "SSLeay / OpenSSL_version_num";
        return false;
    }
    // OpenSSL_version_num is preferred when both exist. The value is compared with the kOpenSSL
    // constants to pick the lists.
    state->version =
        static_cast<int32_t>(f->OpenSSL_version_num ? f->OpenSSL_version_num() : f->SSLeay());
    if (state->version < kOpenSSL110) {
        if (!FindAll(program, f, kBefore110, missing)) return false;
        // Both HMAC cleanup names are optional in kBefore110, but CleanHmacContext needs at least
        // one of them.
        if (f->HMAC_CTX_cleanup == nullptr && f->HMAC_cleanup == nullptr) {
            *missing = "HMAC_CTX_cleanup / HMAC_cleanup";
            return false;
        }
    } else {
        if (!FindAll(program, f, kFrom110, missing)) return false;
        if (state->version < kOpenSSL300) {
            if (!FindAll(program, f, kFrom110Before300, missing)) return false;
        } else if (!FindAll(program, f, kFrom300, missing)) {
            return false;
        }
    }
    // kCommon is required on every version; after it come RSA_up_ref (from kOpenSSL097), the
    // engine functions and the object functions.
    if (!FindAll(program, f, kCommon, missing)) return false;
    if (state->version >= kOpenSSL097 && !FindAll(program, f, kFrom097, missing)) return false;
    if (!FindAll(program, f, kEngines, missing)) return false;
    return FindAll(program, f, kObjects, missing);
}

// Each cipher accessor tries the 3.0 name, then the older one, and last reads the field of
// LegacyCipher.
int CipherBlockSize(const CryptoState* state, const EVP_CIPHER* cipher) {
    const OpenSSLFunctions& f = state->ssl;
    if (f.EVP_CIPHER_get_block_size) return f.EVP_CIPHER_get_block_size(cipher);
    if (f.EVP_CIPHER_block_size) return f.EVP_CIPHER_block_size(cipher);
    return reinterpret_cast<const LegacyCipher*>(cipher)->block_size;
}

int CipherKeyLength(const CryptoState* state, const EVP_CIPHER* cipher) {
    const OpenSSLFunctions& f = state->ssl;
    if (f.EVP_CIPHER_get_key_length) return f.EVP_CIPHER_get_key_length(cipher);
    if (f.EVP_CIPHER_key_length) return f.EVP_CIPHER_key_length(cipher);
    return reinterpret_cast<const LegacyCipher*>(cipher)->key_len;
}

int CipherIvLength(const CryptoState* state, const EVP_CIPHER* cipher) {
    const OpenSSLFunctions& f = state->ssl;
    if (f.EVP_CIPHER_get_iv_length) return f.EVP_CIPHER_get_iv_length(cipher);
    if (f.EVP_CIPHER_iv_length) return f.EVP_CIPHER_iv_length(cipher);
    return reinterpret_cast<const LegacyCipher*>(cipher)->iv_len;
}

long CipherFlags(const CryptoState* state, const EVP_CIPHER* cipher) {
    const OpenSSLFunctions& f = state->ssl;
    if (f.EVP_CIPHER_get_flags) return static_cast<long>(f.EVP_CIPHER_get_flags(cipher));
    if (f.EVP_CIPHER_flags) return static_cast<long>(f.EVP_CIPHER_flags(cipher));
    return static_cast<long>(reinterpret_cast<const LegacyCipher*>(cipher)->flags);
}

int DigestSize(const CryptoState* state, const EVP_MD* digest) {
    const OpenSSLFunctions& f = state->ssl;
    if (f.EVP_MD_get_size) return f.EVP_MD_get_size(digest);
    if (f.EVP_MD_size) return f.EVP_MD_size(digest);
    // The LegacyDigest097 layout serves both old versions here, because md_size sits at the same
    // offset in both layouts.
    return reinterpret_cast<const LegacyDigest097*>(digest)->md_size;
}

int DigestBlockSize(const CryptoState* state, const EVP_MD* digest) {
    const OpenSSLFunctions& f = state->ssl;
    if (f.EVP_MD_get_block_size) return f.EVP_MD_get_block_size(digest);
    if (f.EVP_MD_block_size) return f.EVP_MD_block_size(digest);
    if (state->version >= kOpenSSL097) {
        return reinterpret_cast<const LegacyDigest097*>(digest)->block_size;
    }
    return reinterpret_cast<const LegacyDigest096*>(digest)->block_size;
}

int KeySize(const CryptoState* state, const EVP_PKEY* key) {
    const OpenSSLFunctions& f = state->ssl;
    // Exactly one of the two names is required on each version: get_size from kOpenSSL300 on,
    // EVP_PKEY_size before.
    return f.EVP_PKEY_get_size ? f.EVP_PKEY_get_size(key) : f.EVP_PKEY_size(key);
}

EVP_MD_CTX* NewDigestContext(const CryptoState* state) {
    const OpenSSLFunctions& f = state->ssl;
    if (f.EVP_MD_CTX_new) return f.EVP_MD_CTX_new();
    if (f.EVP_MD_CTX_create) return f.EVP_MD_CTX_create();
    // Fallback for library builds that export neither constructor. The block is freed by
    // FreeDigestContext with the same size constant.
    return static_cast<EVP_MD_CTX*>(ZeroedBlock(kLegacyDigestContextSize));
}

void FreeDigestContext(const CryptoState* state, EVP_MD_CTX* context) {
    const OpenSSLFunctions& f = state->ssl;
    if (f.EVP_MD_CTX_free) {
        f.EVP_MD_CTX_free(context);
    } else if (f.EVP_MD_CTX_destroy) {
        f.EVP_MD_CTX_destroy(context);
    } else {
        FreeZeroed(context, kLegacyDigestContextSize);
    }
}

EVP_CIPHER_CTX* NewCipherContext(const CryptoState* state) {
    if (state->ssl.EVP_CIPHER_CTX_new) return state->ssl.EVP_CIPHER_CTX_new();
    return static_cast<EVP_CIPHER_CTX*>(ZeroedBlock(kLegacyCipherContextSize));
}

void FreeCipherContext(const CryptoState* state, EVP_CIPHER_CTX* context) {
    if (state->ssl.EVP_CIPHER_CTX_free) {
        state->ssl.EVP_CIPHER_CTX_free(context);
    } else {
        FreeZeroed(context, kLegacyCipherContextSize);
    }
}

// With neither reset nor init, nothing is done, and the zeroed block is used as it is.
void PrepareCipherContext(const CryptoState* state, EVP_CIPHER_CTX* context) {
    const OpenSSLFunctions& f = state->ssl;
    if (f.EVP_CIPHER_CTX_reset) {
        f.EVP_CIPHER_CTX_reset(context);
    } else if (f.EVP_CIPHER_CTX_init) {
        f.EVP_CIPHER_CTX_init(context);
    }
}

int CleanCipherContext(const CryptoState* state, EVP_CIPHER_CTX* context) {
    const OpenSSLFunctions& f = state->ssl;
    if (f.EVP_CIPHER_CTX_reset) return f.EVP_CIPHER_CTX_reset(context);
    if (f.EVP_CIPHER_CTX_cleanup) return f.EVP_CIPHER_CTX_cleanup(context);
    // Returns 0 when neither reset nor cleanup exists.
    return 0;
}

HMAC_CTX* NewHmacContext(const CryptoState* state) {
    if (state->ssl.HMAC_CTX_new) return state->ssl.HMAC_CTX_new();
    return static_cast<HMAC_CTX*>(ZeroedBlock(kLegacyHmacContextSize));
}

void FreeHmacContext(const CryptoState* state, HMAC_CTX* context) {
    if (state->ssl.HMAC_CTX_free) {
        state->ssl.HMAC_CTX_free(context);
    } else {
        zkProgram_Free(nullptr, context);
    }
}

void PrepareHmacContext(const CryptoState* state, HMAC_CTX* context) {
    const OpenSSLFunctions& f = state->ssl;
    if (f.HMAC_CTX_reset) {
        f.HMAC_CTX_reset(context);
    } else if (f.HMAC_CTX_init) {
        f.HMAC_CTX_init(context);
    }
}

void CleanHmacContext(const CryptoState* state, HMAC_CTX* context) {
    const OpenSSLFunctions& f = state->ssl;
    // Tries reset, then HMAC_CTX_cleanup, then HMAC_cleanup. Binding below kOpenSSL110 ensures at
    // least one of the last two.
    if (f.HMAC_CTX_reset) {
        f.HMAC_CTX_reset(context);
    } else if (f.HMAC_CTX_cleanup) {
        f.HMAC_CTX_cleanup(context);
    } else if (f.HMAC_cleanup) {
        f.HMAC_cleanup(context);
    }
}

// The OPENSSL_sk_ names are required from kOpenSSL110 on, the sk_ names before. With neither, the
// count is 0 and the element null.
int StackCount(const CryptoState* state, const void* stack) {
    const OpenSSLFunctions& f = state->ssl;
    auto* s = static_cast<const SslStack*>(stack);
    if (f.OPENSSL_sk_num) return f.OPENSSL_sk_num(s);
    if (f.sk_num) return f.sk_num(s);
    return 0;
}

void* StackElement(const CryptoState* state, const void* stack, int index) {
    const OpenSSLFunctions& f = state->ssl;
    auto* s = static_cast<const SslStack*>(stack);
    if (f.OPENSSL_sk_value) return f.OPENSSL_sk_value(s, index);
    if (f.sk_value) return f.sk_value(s, index);
    return nullptr;
}

void StackPopFree(const CryptoState* state, void* stack, SslElementFree free_element) {
    const OpenSSLFunctions& f = state->ssl;
    auto* s = static_cast<SslStack*>(stack);
    if (f.OPENSSL_sk_pop_free) {
        f.OPENSSL_sk_pop_free(s, free_element);
    } else if (f.sk_pop_free) {
        f.sk_pop_free(s, free_element);
    }
}

int TakeRsaReference(const CryptoState* state, RSA* rsa) {
    if (state->ssl.RSA_up_ref) return state->ssl.RSA_up_ref(rsa);
    auto* legacy = reinterpret_cast<LegacyRsa096*>(rsa);
    legacy->references += 1;
    // Returns 1 when the count is now above 1, else 0: a count of 1 becomes 2 and gives 1.
    return legacy->references > 1 ? 1 : 0;
}

const char* VersionText(const CryptoState* state, int selector) {
    const OpenSSLFunctions& f = state->ssl;
    // OpenSSL_version is required from kOpenSSL110 on and SSLeay_version before, so one of them is
    // always bound.
    return f.OpenSSL_version ? f.OpenSSL_version(selector) : f.SSLeay_version(selector);
}
