// Symmetric ciphers by name: their sizes and mode, one-shot encryption and decryption with the
// cipher's standard padding, and authenticated encryption and decryption with GCM, CCM and
// ChaCha20-Poly1305. The one-shot rows refuse authenticated ciphers: they have no way to hand out
// or check a tag, so decryption would accept forged data.
#include <string>

#include "builtins/BuiltinGuard.h"
#include "builtins/ZKBCrypto/CryptoBuiltins.h"
#include "builtins/ZKBCrypto/CryptoSupport.h"
#include "builtins/ZKBCrypto/OpenSSLBinding.h"

namespace {

// The mode bits of the cipher flags (EVP_CIPH_MODE). Modes above 7 (XTS, OCB, key wrap) must not
// be read as their low three bits.
constexpr long kModeMask = 0xF0007;
constexpr long kModeStream = 0;
constexpr long kModeEcb = 1;
constexpr long kModeGcm = 6;
constexpr long kModeCcm = 7;
constexpr long kModeWrap = 0x10002;    // EVP_CIPH_WRAP_MODE
constexpr long kModeOcb = 0x10003;     // EVP_CIPH_OCB_MODE
constexpr long kModeSiv = 0x10004;     // EVP_CIPH_SIV_MODE
constexpr long kModeGcmSiv = 0x10005;  // EVP_CIPH_GCM_SIV_MODE
constexpr long kFlagAead = 0x200000;   // EVP_CIPH_FLAG_AEAD_CIPHER
constexpr int kGcmTagLength = 16;
constexpr int kCcmTagLength = 12;
constexpr int kChaChaPolyTagLength = 16;

constexpr int kCtrlSetIvLength = 9;  // EVP_CTRL_AEAD_SET_IVLEN
constexpr int kCtrlGetTag = 16;      // EVP_CTRL_AEAD_GET_TAG
constexpr int kCtrlSetTag = 17;      // EVP_CTRL_AEAD_SET_TAG

const char* const kModeNames[] = {"stream", "ecb", "cbc", "cfb", "ofb"};

const EVP_CIPHER* CipherByName(zkProgram program, const CryptoState* state, zkVariable name) {
    const EVP_CIPHER* cipher = state->ssl.EVP_get_cipherbyname(ValueOf(name).data);
    if (cipher == nullptr) CryptoReport(program, "Unsupported cipher");
    return cipher;
}

long Mode(const CryptoState* state, const EVP_CIPHER* cipher) {
    return CipherFlags(state, cipher) & kModeMask;
}

// Ciphers that produce or check a tag. ChaCha20-Poly1305 reads as a stream cipher by its mode
// bits; only its flag tells it apart.
bool Authenticated(const CryptoState* state, const EVP_CIPHER* cipher) {
    long mode = Mode(state, cipher);
    return (CipherFlags(state, cipher) & kFlagAead) != 0 || mode == kModeGcm || mode == kModeCcm ||
           mode == kModeOcb || mode == kModeSiv || mode == kModeGcmSiv;
}

// (length / block size + 1) x block size + 1 bytes: the input, a padding block and a spare byte.
// Key wrapping adds more than a block: RFC 3394 and 5649 pad the input to 8 bytes and add an
// 8-byte check block, and RFC 3217 (des3-wrap) adds an 8-byte IV and an 8-byte check value.
size_t OutputSize(int length, int block_size, long mode) {
    if (block_size < 1) block_size = 1;
    size_t n = static_cast<size_t>(length);
    size_t size = (n / static_cast<size_t>(block_size) + 1) * static_cast<size_t>(block_size) + 1;
    if (mode == kModeWrap) {
        size_t wrapped = (n + 7) / 8 * 8 + 16 + 1;
        if (wrapped > size) size = wrapped;
    }
    return size;
}

// The cipher context of one call, freed on every path.
class CipherContext {
   public:
    explicit CipherContext(const CryptoState* state)
        : state_(state), context_(NewCipherContext(state)) {}
    ~CipherContext() {
        if (context_ != nullptr) FreeCipherContext(state_, context_);
    }
    CipherContext(const CipherContext&) = delete;
    CipherContext& operator=(const CipherContext&) = delete;
    EVP_CIPHER_CTX* Get() const { return context_; }

   private:
    const CryptoState* state_;
    EVP_CIPHER_CTX* context_;
};

void InfoRow(zkProgram program, zkVariableHash parameters, zkVariable result, void** cache,
             int (*info)(const CryptoState*, const EVP_CIPHER*)) {
    if (program == nullptr) return;
    CryptoState* state = CryptoStateAccess(program, cache);
    const EVP_CIPHER* cipher =
        state ? CipherByName(program, state, Parameter(parameters, 0)) : nullptr;
    zkVariable_SetValue_Integer(result, cipher ? info(state, cipher) : -1);
}

// crypto_evp_encrypt and crypto_evp_decrypt.
void OneShotRow(zkProgram program, zkVariableHash parameters, zkVariable result, void** cache,
                bool encrypt) {
    if (program == nullptr) return;
    auto fail = [result] { zkVariable_SetValue_Integer(result, 0); };
    CryptoState* state = CryptoStateAccess(program, cache);
    if (state == nullptr) return fail();
    const OpenSSLFunctions& f = state->ssl;
    Bytes key = ValueOf(Parameter(parameters, 1));
    Bytes input = ValueOf(Parameter(parameters, 3));
    zkVariable output = Parameter(parameters, 4);
    if (encrypt && input.length == 0) {
        CryptoReport(program, "Empty plaintext value");
        return fail();
    }
    const EVP_CIPHER* cipher = CipherByName(program, state, Parameter(parameters, 0));
    if (cipher == nullptr) return fail();
    if (Authenticated(state, cipher)) {
        CryptoReport(program,
                     "Authenticated ciphers need crypto_evp_encrypt_auth and "
                     "crypto_evp_decrypt_auth");
        return fail();
    }
    long mode = Mode(state, cipher);
    // Stream ciphers with a nonce (ChaCha20) need their IV as much as the chained modes do.
    int iv_length = CipherIvLength(state, cipher);
    bool takes_iv = mode > kModeEcb || iv_length > 0;
    Bytes iv = takes_iv ? ValueOf(Parameter(parameters, 2)) : Bytes{nullptr, 0};
    CipherContext context(state);
    if (context.Get() == nullptr) return fail();
    if (key.length != CipherKeyLength(state, cipher)) {
        CryptoReport(program, "Incorrect key length");
        return fail();
    }
    if (takes_iv && iv.length != iv_length) {
        CryptoReport(program, "Incorrect IV length");
        return fail();
    }
    ProgramBlock block(program, OutputSize(input.length, CipherBlockSize(state, cipher), mode));
    if (!block.Valid()) return fail();
    PrepareCipherContext(state, context.Get());
    const unsigned char* iv_bytes = takes_iv ? iv.Unsigned() : nullptr;
    int n = 0, m = 0;
    bool ok = encrypt ? f.EVP_EncryptInit(context.Get(), cipher, key.Unsigned(), iv_bytes) &&
                            f.EVP_EncryptUpdate(context.Get(), block.Data(), &n, input.Unsigned(),
                                                input.length) &&
                            f.EVP_EncryptFinal(context.Get(), block.Data() + n, &m)
                      : f.EVP_DecryptInit(context.Get(), cipher, key.Unsigned(), iv_bytes) &&
                            f.EVP_DecryptUpdate(context.Get(), block.Data(), &n, input.Unsigned(),
                                                input.length) &&
                            f.EVP_DecryptFinal(context.Get(), block.Data() + n, &m);
    if (!ok) return fail();
    CleanCipherContext(state, context.Get());
    block.HandTo(output, n + m);
    zkVariable_SetValue_Integer(result, 1);
}

// The parameters of the authenticated rows, in the order each row has them.
struct AuthParameters {
    zkVariable cipher, key, iv, aad, tag, input, output;
};

// crypto_evp_encrypt_auth and crypto_evp_decrypt_auth. CCM needs its tag (length when
// encrypting, the expected tag when decrypting) before the key, and the total length before the
// additional data; GCM and ChaCha20-Poly1305 take the expected tag just before the final step.
void AuthRow(zkProgram program, const AuthParameters& p, zkVariable result, void** cache,
             bool encrypt) {
    if (program == nullptr) return;
    auto fail = [result] { zkVariable_SetValue_Integer(result, 0); };
    CryptoState* state = CryptoStateAccess(program, cache);
    if (state == nullptr) return fail();
    const OpenSSLFunctions& f = state->ssl;
    if (f.EVP_CIPHER_CTX_ctrl == nullptr) {
        CryptoReportUnsupported(program, "EVP_CIPHER_CTX_ctrl");
        return fail();
    }
    Bytes key = ValueOf(p.key), iv = ValueOf(p.iv), aad = ValueOf(p.aad);
    Bytes input = ValueOf(p.input);
    Bytes tag = encrypt ? Bytes{nullptr, 0} : ValueOf(p.tag);
    const EVP_CIPHER* cipher = CipherByName(program, state, p.cipher);
    if (cipher == nullptr) return fail();
    if (key.length != CipherKeyLength(state, cipher)) {
        CryptoReport(program, "Incorrect key length");
        return fail();
    }
    CipherContext context(state);
    EVP_CIPHER_CTX* c = context.Get();
    auto init = encrypt ? f.EVP_EncryptInit : f.EVP_DecryptInit;
    auto update = encrypt ? f.EVP_EncryptUpdate : f.EVP_DecryptUpdate;
    auto final = encrypt ? f.EVP_EncryptFinal : f.EVP_DecryptFinal;
    if (c == nullptr || !init(c, cipher, nullptr, nullptr)) return fail();
    long mode = Mode(state, cipher);
    // ChaCha20-Poly1305 is the authenticated stream cipher that takes a nonce (rc4-hmac-md5,
    // the other one, is meant for TLS records only).
    bool chacha_poly = mode == kModeStream && (CipherFlags(state, cipher) & kFlagAead) != 0 &&
                       CipherIvLength(state, cipher) > 0;
    if (mode != kModeGcm && mode != kModeCcm && !chacha_poly) {
        CryptoReport(program, "Cipher does not support authenticated operation");
        return fail();
    }
    bool ccm = mode == kModeCcm;
    int tag_length = ccm ? kCcmTagLength : chacha_poly ? kChaChaPolyTagLength : kGcmTagLength;
    // A shorter tag than encryption gives would let a forger guess it.
    if (!encrypt && tag.length != tag_length) {
        CryptoReport(program, "Incorrect tag length");
        return fail();
    }
    if (f.EVP_CIPHER_CTX_ctrl(c, kCtrlSetIvLength, iv.length, nullptr) <= 0) return fail();
    if (ccm &&
        f.EVP_CIPHER_CTX_ctrl(c, kCtrlSetTag, tag_length, encrypt ? nullptr : tag.data) <= 0) {
        return fail();
    }
    ProgramBlock block(program, OutputSize(input.length, CipherBlockSize(state, cipher), mode));
    if (!block.Valid()) return fail();
    int n = 0, m = 0;
    if (!init(c, nullptr, key.Unsigned(), iv.Unsigned())) return fail();
    if (ccm && !update(c, nullptr, &n, nullptr, input.length)) return fail();
    if (aad.length > 0 && !update(c, nullptr, &n, aad.Unsigned(), aad.length)) return fail();
    if (!update(c, block.Data(), &n, input.Unsigned(), input.length)) return fail();
    if (!encrypt && !ccm && f.EVP_CIPHER_CTX_ctrl(c, kCtrlSetTag, tag_length, tag.data) <= 0) {
        return fail();
    }
    // CCM checks the tag within the update; it has no final step to run.
    if (!ccm || encrypt) {
        if (!final(c, block.Data() + n, &m)) return fail();
    }
    if (encrypt) {
        unsigned char tag_bytes[kGcmTagLength];
        if (f.EVP_CIPHER_CTX_ctrl(c, kCtrlGetTag, tag_length, tag_bytes) <= 0) return fail();
        zkVariable_SetValue(p.tag, reinterpret_cast<const char*>(tag_bytes), tag_length);
    }
    CleanCipherContext(state, c);
    block.HandTo(p.output, n + m);
    zkVariable_SetValue_Integer(result, 1);
}

}  // namespace

ZIRK_GUARDED_ENTRY(bi_crypto_cipher_block_size, CryptoCallFailed) {
    InfoRow(program, parameters, result, cache, CipherBlockSize);
}
ZIRK_GUARDED_ENTRY(bi_crypto_cipher_key_length, CryptoCallFailed) {
    InfoRow(program, parameters, result, cache, CipherKeyLength);
}
ZIRK_GUARDED_ENTRY(bi_crypto_cipher_iv_length, CryptoCallFailed) {
    InfoRow(program, parameters, result, cache, CipherIvLength);
}

ZIRK_GUARDED_ENTRY(bi_crypto_cipher_mode, CryptoCallFailed) {
    if (program == nullptr) return;
    CryptoState* state = CryptoStateAccess(program, cache);
    const EVP_CIPHER* cipher =
        state ? CipherByName(program, state, Parameter(parameters, 0)) : nullptr;
    const char* name = "unknown";
    if (cipher != nullptr) {
        long mode = Mode(state, cipher);
        if (mode >= 0 && mode <= 4) {
            name = kModeNames[mode];
        } else {
            CryptoReport(program, "Unrecognized cipher mode");
        }
    }
    zkVariable_SetValue(result, name, static_cast<int>(std::char_traits<char>::length(name)));
}

ZIRK_GUARDED_ENTRY(bi_crypto_evp_encrypt, CryptoCallFailed) {
    OneShotRow(program, parameters, result, cache, true);
}
ZIRK_GUARDED_ENTRY(bi_crypto_evp_decrypt, CryptoCallFailed) {
    OneShotRow(program, parameters, result, cache, false);
}

ZIRK_GUARDED_ENTRY(bi_crypto_evp_encrypt_auth, CryptoCallFailed) {
    auto at = [parameters](int i) { return Parameter(parameters, i); };
    AuthParameters p{at(0), at(1), at(2), at(3), at(6), at(4), at(5)};
    AuthRow(program, p, result, cache, true);
}

ZIRK_GUARDED_ENTRY(bi_crypto_evp_decrypt_auth, CryptoCallFailed) {
    auto at = [parameters](int i) { return Parameter(parameters, i); };
    AuthParameters p{at(0), at(1), at(2), at(3), at(4), at(5), at(6)};
    AuthRow(program, p, result, cache, false);
}
