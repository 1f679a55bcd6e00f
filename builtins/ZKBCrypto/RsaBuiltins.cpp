// The rsa_* rows: RSA key pairs generated, read and written as PEM text or data files, loaded
// through engines, and used for raw encryption and decryption and for SHA-1 signatures. Public
// keys carry the flag kRsaPublic, private keys kRsaPrivate; an operation refuses the other kind.
#include "builtins/BuiltinGuard.h"
#include "builtins/ZKBCrypto/CryptoBuiltins.h"
#include "builtins/ZKBCrypto/CryptoHandles.h"
#include "builtins/ZKBCrypto/CryptoSupport.h"
#include "builtins/ZKBCrypto/DerivationWork.h"
#include "builtins/ZKBCrypto/OpenSSLBinding.h"

namespace {

// Each entry below only picks a helper and its mode: GenerateRow, LoadRow, LoadEngineRow, SaveRow,
// CryptRow or SignatureRow. Each helper gets the per-program CryptoState, finds RSA handles
// through KeyOfKind so the handle's flag decides which operations accept it, and ends with
// SetResult giving 1 or 0. Private keys are written as encrypted PKCS#8 PEM with 3DES, or with a
// named cipher for the _cipher rows. The text goes to program variables or to data files, with
// private key files saved as SavedFile::kPrivate. Operations that need an EVP_PKEY wrap the
// handle's RSA key through SharedKey, so freeing the wrapper leaves the table's key alive.
constexpr int kRsaKeyType = 6;  // EVP_PKEY_RSA
constexpr int kPkcs1Padding = 1;
constexpr int kOaepPadding = 4;
// OpenSSL's own bound on RSA moduli (OPENSSL_RSA_MAX_MODULUS_BITS): its public-key operations
// refuse larger keys, and generating one takes minutes of a call.
constexpr int kRsaBitsMaximum = 16384;

// Where a generated or saved key goes: data files, program variables, or program variables with a
// cipher named by a parameter.
enum class Target { kFiles, kMemory, kMemoryCipher };

using RsaCrypt = int (*)(int, const unsigned char*, unsigned char*, RSA*, int);

void SetResult(zkVariable result, bool ok) { zkVariable_SetValue_Integer(result, ok ? 1 : 0); }

BIO* NewMemoryBio(const CryptoState* state) { return state->ssl.BIO_new(state->ssl.BIO_s_mem()); }

// The cipher a private key is written with: for the _cipher rows the one named by their
// parameter `name_index` (their last; the other rows have no such parameter and never read it),
// else 3DES.
const EVP_CIPHER* KeyCipher(zkProgram program, const CryptoState* state, Target target,
                            zkVariableHash parameters, int name_index) {
    // Both non-_cipher targets, files included, use DES-EDE3-CBC.
    if (target != Target::kMemoryCipher) return state->ssl.EVP_des_ede3_cbc();
    const EVP_CIPHER* cipher =
        state->ssl.EVP_get_cipherbyname(ValueOf(Parameter(parameters, name_index)).data);
    if (cipher == nullptr) CryptoReport(program, "Unsupported cipher");
    return cipher;
}

// A key that shares the handle's RSA key: freeing it leaves the handle's key alive.
EVP_PKEY* SharedKey(const CryptoState* state, RSA* rsa) {
    EVP_PKEY* key = state->ssl.EVP_PKEY_new();
    if (key == nullptr) return nullptr;
    // The reference taken here is the one EVP_PKEY_assign passes to the key. If assign fails,
    // RSA_free drops just that reference and the handle's own remains.
    if (!TakeRsaReference(state, rsa)) {
        state->ssl.EVP_PKEY_free(key);
        return nullptr;
    }
    if (!state->ssl.EVP_PKEY_assign(key, kRsaKeyType, rsa)) {
        state->ssl.RSA_free(rsa);
        state->ssl.EVP_PKEY_free(key);
        return nullptr;
    }
    return key;
}

// The RSA key of a handle with the wanted flag; null otherwise (a text only for numbers out of
// range).
RSA* KeyOfKind(zkProgram program, CryptoState* state, zkVariable handle_variable, int32_t flag) {
    CryptoHandle* handle = CryptoLookupHandle(program, state, kRsaTable, handle_variable);
    if (handle == nullptr || (handle->flags & flag) == 0) return nullptr;
    return static_cast<RSA*>(handle->object);
}

// Parameters: 0 and 1 the public and private outputs (file names or variables), 2 the bit count, 3
// the public exponent, 4 the passphrase, 5 the cipher name for the _cipher row.
void GenerateRow(zkProgram program, zkVariableHash parameters, zkVariable result, void** cache,
                 Target target) {
    if (program == nullptr) return;
    CryptoState* state = CryptoStateAccess(program, cache);
    if (state == nullptr) return SetResult(result, false);
    const OpenSSLFunctions& f = state->ssl;
    const EVP_CIPHER* cipher = KeyCipher(program, state, target, parameters, 5);
    if (cipher == nullptr) return SetResult(result, false);
    int bits = zkVariable_Value_Integer(Parameter(parameters, 2));
    int e = zkVariable_Value_Integer(Parameter(parameters, 3));
    Bytes passphrase = ValueOf(Parameter(parameters, 4));
    // Only the upper bound is checked here; smaller sizes are passed on to RSA_generate_key as
    // given.
    if (bits > kRsaBitsMaximum) {
        CryptoReport(program, "RSA key size above %d bits", kRsaBitsMaximum);
        return SetResult(result, false);
    }
    // The passphrase is checked before generation, so no time is spent on a key that could not
    // then be written.
    if (!PassphraseFits(program, passphrase)) return SetResult(result, false);
    SslOwned private_bio(NewMemoryBio(state), f.BIO_free);
    SslOwned public_bio(NewMemoryBio(state), f.BIO_free);
    if (!private_bio || !public_bio) return SetResult(result, false);
    RSA* rsa = f.RSA_generate_key(bits, static_cast<unsigned long>(e), nullptr, nullptr);
    if (rsa == nullptr) return SetResult(result, false);
    SslOwned key(f.EVP_PKEY_new(), f.EVP_PKEY_free);
    // After a successful assign the EVP_PKEY owns rsa and frees it together with the key. Only a
    // failed assign leaves rsa to be freed here.
    if (!key || !f.EVP_PKEY_assign(key.Get(), kRsaKeyType, rsa)) {
        f.RSA_free(rsa);
        return SetResult(result, false);
    }
    // The public key is written as PKCS#1 RSAPublicKey PEM, the form LoadRow reads back, and the
    // private key as encrypted PKCS#8 PEM.
    if (!f.PEM_write_bio_RSAPublicKey(public_bio.Get(), rsa) ||
        !f.PEM_write_bio_PKCS8PrivateKey(private_bio.Get(), key.Get(), cipher, passphrase.data,
                                         passphrase.length, nullptr, nullptr)) {
        return SetResult(result, false);
    }
    const char* public_text = nullptr;
    const char* private_text = nullptr;
    int public_length = 0, private_length = 0;
    if (!MemoryBioBytes(state, public_bio.Get(), &public_text, &public_length) ||
        !MemoryBioBytes(state, private_bio.Get(), &private_text, &private_length)) {
        return SetResult(result, false);
    }
    // Both memory targets put the two texts straight into parameters 0 and 1.
    if (target != Target::kFiles) {
        zkVariable_SetValue(Parameter(parameters, 0), public_text, public_length);
        zkVariable_SetValue(Parameter(parameters, 1), private_text, private_length);
        return SetResult(result, true);
    }
    // The private file is written only after the public one succeeded, because && stops at the
    // first false.
    SetResult(result, WriteDataFile(program, Parameter(parameters, 0), public_text, public_length,
                                    SavedFile::kUsual) &&
                          WriteDataFile(program, Parameter(parameters, 1), private_text,
                                        private_length, SavedFile::kPrivate));
}

// Parameters: 0 a file name or PEM text, 1 the handle target, 2 the passphrase for private keys.
void LoadRow(zkProgram program, zkVariableHash parameters, zkVariable result, void** cache,
             bool from_file, bool private_key) {
    if (program == nullptr) return;
    CryptoState* state = CryptoStateAccess(program, cache);
    if (state == nullptr) return SetResult(result, false);
    const OpenSSLFunctions& f = state->ssl;
    unsigned char* file_bytes = nullptr;
    Bytes text{nullptr, 0};
    if (from_file) {
        // File bytes come from the program allocator and are released with zkProgram_Free on every
        // path after a successful read.
        if (!ReadDataFile(program, Parameter(parameters, 0), &file_bytes, &text.length)) {
            return SetResult(result, false);
        }
        text.data = reinterpret_cast<char*>(file_bytes);
    } else {
        text = ValueOf(Parameter(parameters, 0));
    }
    // Only private keys get a work estimate, since only they are read with a passphrase.
    if (private_key &&
        !DerivationWithinLimit(program,
                               PemDerivationWork(text.data, static_cast<size_t>(text.length)))) {
        zkProgram_Free(program, file_bytes);
        return SetResult(result, false);
    }
    RSA* rsa = nullptr;
    PassphraseSource passphrase{ValueOf(private_key ? Parameter(parameters, 2) : nullptr), false};
    if (BIO* bio = f.BIO_new_mem_buf(text.data, text.length)) {
        rsa = private_key
                  ? f.PEM_read_bio_RSAPrivateKey(bio, nullptr, PassphraseCallback, &passphrase)
                  : f.PEM_read_bio_RSAPublicKey(bio, nullptr, NoPassphraseCallback, nullptr);
        f.BIO_free(bio);
    }
    // The file bytes are released as soon as parsing ends; a parsed key does not refer to them.
    zkProgram_Free(program, file_bytes);
    if (rsa == nullptr) ReportRefusedPassphrase(program, passphrase);
    bool ok = rsa != nullptr &&
              CryptoStoreHandle(program, state, kRsaTable, rsa,
                                private_key ? kRsaPrivate : kRsaPublic, Parameter(parameters, 1));
    // Stored keys belong to the table; an unstored key is freed here.
    if (!ok && rsa != nullptr) f.RSA_free(rsa);
    SetResult(result, ok);
}

// Parameters: 0 the engine name, 1 the key id passed to the engine, 2 the handle target.
void LoadEngineRow(zkProgram program, zkVariableHash parameters, zkVariable result, void** cache,
                   bool private_key) {
    if (program == nullptr) return;
    Bytes engine_name = ValueOf(Parameter(parameters, 0));
    Bytes key_id = ValueOf(Parameter(parameters, 1));
    zkVariable target = Parameter(parameters, 2);
    CryptoState* state = CryptoStateAccess(program, cache);
    if (state == nullptr) return SetResult(result, false);
    const OpenSSLFunctions& f = state->ssl;
    ENGINE* engine = CryptoFindEngine(program, state, engine_name.data, engine_name.length);
    auto load = private_key ? f.ENGINE_load_private_key : f.ENGINE_load_public_key;
    if (engine == nullptr || load == nullptr) return SetResult(result, false);
    EVP_PKEY* key = load(engine, key_id.data, nullptr, nullptr);
    if (key == nullptr) return SetResult(result, false);
    // EVP_PKEY_get1_RSA takes its own reference on the RSA key, so the wrapper is freed below
    // while the handle keeps the key. A non-RSA key gives null and a result of 0.
    RSA* rsa = f.EVP_PKEY_get1_RSA(key);
    bool ok = rsa != nullptr && CryptoStoreHandle(program, state, kRsaTable, rsa,
                                                  private_key ? kRsaPrivate : kRsaPublic, target);
    if (!ok && rsa != nullptr) f.RSA_free(rsa);
    f.EVP_PKEY_free(key);
    SetResult(result, ok);
}

// Parameters: 0 the output file name or variable, 1 the private key handle, 2 the passphrase, 3
// the cipher name for the _cipher row. KeyOfKind refuses public handles.
void SaveRow(zkProgram program, zkVariableHash parameters, zkVariable result, void** cache,
             Target target) {
    if (program == nullptr) return;
    CryptoState* state = CryptoStateAccess(program, cache);
    if (state == nullptr) return SetResult(result, false);
    const OpenSSLFunctions& f = state->ssl;
    const EVP_CIPHER* cipher = KeyCipher(program, state, target, parameters, 3);
    if (cipher == nullptr) return SetResult(result, false);
    RSA* rsa = KeyOfKind(program, state, Parameter(parameters, 1), kRsaPrivate);
    if (rsa == nullptr) return SetResult(result, false);
    Bytes passphrase = ValueOf(Parameter(parameters, 2));
    if (!PassphraseFits(program, passphrase)) return SetResult(result, false);
    SslOwned bio(NewMemoryBio(state), f.BIO_free);
    // SharedKey runs only once the BIO exists. SslOwned releases both on every return, which drops
    // only the wrapper's reference to the handle's key.
    SslOwned key(bio ? SharedKey(state, rsa) : nullptr, f.EVP_PKEY_free);
    const char* text = nullptr;
    int length = 0;
    if (!key ||
        !f.PEM_write_bio_PKCS8PrivateKey(bio.Get(), key.Get(), cipher, passphrase.data,
                                         passphrase.length, nullptr, nullptr) ||
        !MemoryBioBytes(state, bio.Get(), &text, &length)) {
        return SetResult(result, false);
    }
    if (target == Target::kFiles) {
        return SetResult(result, WriteDataFile(program, Parameter(parameters, 0), text, length,
                                               SavedFile::kPrivate));
    }
    zkVariable_SetValue(Parameter(parameters, 0), text, length);
    SetResult(result, true);
}

// Parameters: 0 key handle, 1 input, 2 output. The block has RSA_size plus one bytes, for example
// 257 for a 2048-bit key; OpenSSL writes at most RSA_size bytes and returns their count, or -1.
void CryptRow(zkProgram program, zkVariableHash parameters, zkVariable result, void** cache,
              RsaCrypt OpenSSLFunctions::*operation, int32_t flag, int padding) {
    if (program == nullptr) return;
    CryptoState* state = CryptoStateAccess(program, cache);
    if (state == nullptr) return SetResult(result, false);
    RSA* rsa = KeyOfKind(program, state, Parameter(parameters, 0), flag);
    if (rsa == nullptr) return SetResult(result, false);
    Bytes input = ValueOf(Parameter(parameters, 1));
    ProgramBlock block(program, static_cast<size_t>(state->ssl.RSA_size(rsa)) + 1);
    if (!block.Valid()) return SetResult(result, false);
    int r = (state->ssl.*operation)(input.length, input.Unsigned(), block.Data(), rsa, padding);
    // Only a negative return counts as failure; a return of 0 hands over an empty value.
    if (r < 0) return SetResult(result, false);
    block.HandTo(Parameter(parameters, 2), r);
    SetResult(result, true);
}

// Always SHA-1. Parameters: 0 key handle (private to sign, public to verify), 1 data, 2 the
// signature, written when signing and read when verifying.
void SignatureRow(zkProgram program, zkVariableHash parameters, zkVariable result, void** cache,
                  bool sign) {
    if (program == nullptr) return;
    CryptoState* state = CryptoStateAccess(program, cache);
    if (state == nullptr) return SetResult(result, false);
    const OpenSSLFunctions& f = state->ssl;
    EVP_MD_CTX* context = NewDigestContext(state);
    RSA* rsa = KeyOfKind(program, state, Parameter(parameters, 0), sign ? kRsaPrivate : kRsaPublic);
    // Without a key or a context nothing is tried and the result stays 0; a context that was
    // created is still freed below.
    EVP_PKEY* key = rsa && context ? SharedKey(state, rsa) : nullptr;
    Bytes buffer = ValueOf(Parameter(parameters, 1));
    bool ok = false;
    if (key != nullptr) {
        ProgramBlock block(program, static_cast<size_t>(KeySize(state, key)) + 1);
        bool digested =
            block.Valid() && f.EVP_DigestInit(context, f.EVP_sha1()) &&
            f.EVP_DigestUpdate(context, buffer.data, static_cast<size_t>(buffer.length));
        if (digested && sign) {
            unsigned int length = 0;
            ok = f.EVP_SignFinal(context, block.Data(), &length, key) >= 1;
            if (ok) block.HandTo(Parameter(parameters, 2), static_cast<int>(length));
        } else if (digested) {
            Bytes signature = ValueOf(Parameter(parameters, 2));
            // Only 1 counts as verified; 0 for a mismatch and negative values for errors both give
            // 0.
            ok = f.EVP_VerifyFinal(context, signature.Unsigned(),
                                   static_cast<unsigned int>(signature.length), key) == 1;
        }
        // Frees only the SharedKey wrapper; the handle's RSA key keeps its own reference.
        f.EVP_PKEY_free(key);
    }
    if (context != nullptr) FreeDigestContext(state, context);
    SetResult(result, ok);
}

}  // namespace

ZIRK_GUARDED_ENTRY(bi_rsa_generate_keypair, CryptoCallFailed) {
    GenerateRow(program, parameters, result, cache, Target::kFiles);
}
ZIRK_GUARDED_ENTRY(bi_rsa_generate_keypair_mem, CryptoCallFailed) {
    GenerateRow(program, parameters, result, cache, Target::kMemory);
}
ZIRK_GUARDED_ENTRY(bi_rsa_generate_keypair_mem_cipher, CryptoCallFailed) {
    GenerateRow(program, parameters, result, cache, Target::kMemoryCipher);
}
ZIRK_GUARDED_ENTRY(bi_rsa_load_publickey, CryptoCallFailed) {
    LoadRow(program, parameters, result, cache, true, false);
}
ZIRK_GUARDED_ENTRY(bi_rsa_load_publickey_mem, CryptoCallFailed) {
    LoadRow(program, parameters, result, cache, false, false);
}
ZIRK_GUARDED_ENTRY(bi_rsa_load_privatekey, CryptoCallFailed) {
    LoadRow(program, parameters, result, cache, true, true);
}
ZIRK_GUARDED_ENTRY(bi_rsa_load_privatekey_mem, CryptoCallFailed) {
    LoadRow(program, parameters, result, cache, false, true);
}
ZIRK_GUARDED_ENTRY(bi_rsa_load_publickey_engine, CryptoCallFailed) {
    LoadEngineRow(program, parameters, result, cache, false);
}
ZIRK_GUARDED_ENTRY(bi_rsa_load_privatekey_engine, CryptoCallFailed) {
    LoadEngineRow(program, parameters, result, cache, true);
}
ZIRK_GUARDED_ENTRY(bi_rsa_save_privatekey, CryptoCallFailed) {
    SaveRow(program, parameters, result, cache, Target::kFiles);
}
ZIRK_GUARDED_ENTRY(bi_rsa_save_privatekey_mem, CryptoCallFailed) {
    SaveRow(program, parameters, result, cache, Target::kMemory);
}
ZIRK_GUARDED_ENTRY(bi_rsa_save_privatekey_mem_cipher, CryptoCallFailed) {
    SaveRow(program, parameters, result, cache, Target::kMemoryCipher);
}
ZIRK_GUARDED_ENTRY(bi_rsa_public_encrypt, CryptoCallFailed) {
    CryptRow(program, parameters, result, cache, &OpenSSLFunctions::RSA_public_encrypt, kRsaPublic,
             kPkcs1Padding);
}
// The OAEP entries differ from their PKCS#1 counterparts only in the padding CryptRow passes on.
ZIRK_GUARDED_ENTRY(RsaPublicEncryptOaep, CryptoCallFailed) {
    CryptRow(program, parameters, result, cache, &OpenSSLFunctions::RSA_public_encrypt, kRsaPublic,
             kOaepPadding);
}
// Public decrypt reverses a private encrypt, so it takes a key with the public flag.
ZIRK_GUARDED_ENTRY(bi_rsa_public_decrypt, CryptoCallFailed) {
    CryptRow(program, parameters, result, cache, &OpenSSLFunctions::RSA_public_decrypt, kRsaPublic,
             kPkcs1Padding);
}
ZIRK_GUARDED_ENTRY(bi_rsa_private_encrypt, CryptoCallFailed) {
    CryptRow(program, parameters, result, cache, &OpenSSLFunctions::RSA_private_encrypt,
             kRsaPrivate, kPkcs1Padding);
}
ZIRK_GUARDED_ENTRY(bi_rsa_private_decrypt, CryptoCallFailed) {
    CryptRow(program, parameters, result, cache, &OpenSSLFunctions::RSA_private_decrypt,
             kRsaPrivate, kPkcs1Padding);
}
ZIRK_GUARDED_ENTRY(RsaPrivateDecryptOaep, CryptoCallFailed) {
    CryptRow(program, parameters, result, cache, &OpenSSLFunctions::RSA_private_decrypt,
             kRsaPrivate, kOaepPadding);
}
ZIRK_GUARDED_ENTRY(bi_rsa_sign, CryptoCallFailed) {
    SignatureRow(program, parameters, result, cache, true);
}
ZIRK_GUARDED_ENTRY(bi_rsa_verify, CryptoCallFailed) {
    SignatureRow(program, parameters, result, cache, false);
}
ZIRK_GUARDED_ENTRY(bi_rsa_free, CryptoCallFailed) {
    CryptoFreeBuiltin(program, parameters, result, cache, kRsaTable);
}
