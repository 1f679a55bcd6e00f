// Generic keys (EVP_PKEY) of any algorithm in the PKEY handle table: loaded from DER, PEM or
// PKCS#12 bytes or from a certificate, used to derive shared secrets, and to sign and verify
// with a named digest, optionally with algorithm settings given as a control string.
#include <cstring>

#include "builtins/BuiltinGuard.h"
#include "builtins/ZKBCrypto/CryptoBuiltins.h"
#include "builtins/ZKBCrypto/CryptoHandles.h"
#include "builtins/ZKBCrypto/CryptoSupport.h"
#include "builtins/ZKBCrypto/DerivationWork.h"
#include "builtins/ZKBCrypto/OpenSSLBinding.h"

namespace {

// Each entry gets the per-program CryptoState and checks through HasAll and the FIELD macro that
// the optional OpenSSL functions it needs are present. Each ends with SetResult giving 1 or 0.
// LoadRow puts keys into the PKEY table flagged kPkeyPrivate or kPkeyPublic, and the table owns
// them once stored; EvpPkeyLoadPubkeyX509 stores a certificate's public key the same way.
// bi_evp_pkey_derive runs OpenSSL's two-step derive: it asks for the length, then fills a program
// block of that size. SignatureRow serves the four sign and verify entries, either with a plain
// digest context or, when a control string is given, with EVP_DigestSignInit or
// EVP_DigestVerifyInit so that the key context can take settings.
void SetResult(zkVariable result, bool ok) { zkVariable_SetValue_Integer(result, ok ? 1 : 0); }

// Reports the first of the names whose field is null.
bool HasAll(zkProgram program, std::initializer_list<std::pair<const void*, const char*>> names) {
    for (auto [field, name] : names) {
        if (field == nullptr) {
            CryptoReportUnsupported(program, name);
            return false;
        }
    }
    return true;
}

// Pairs a function field with its own name as text for HasAll; for example FIELD(f, PKCS12_free)
// gives {f.PKCS12_free, "PKCS12_free"}.
#define FIELD(f, name) \
    std::pair<const void*, const char*> { reinterpret_cast<const void*>(f.name), #name }

// Resolves a PKEY handle to its key, null when the lookup fails. The flag is not checked, so
// public and private handles are both accepted.
EVP_PKEY* Key(zkProgram program, CryptoState* state, zkVariable variable) {
    CryptoHandle* handle = CryptoLookupHandle(program, state, kPkeyTable, variable);
    return handle ? static_cast<EVP_PKEY*>(handle->object) : nullptr;
}

// Looks the digest up by the variable's text. An unknown name is reported, and callers then fail
// with 0.
const EVP_MD* DigestByName(zkProgram program, const CryptoState* state, zkVariable name) {
    const EVP_MD* md = state->ssl.EVP_get_digestbyname(ValueOf(name).data);
    if (md == nullptr) CryptoReport(program, "Unsupported digest");
    return md;
}

// Parameters: 0 the bytes, 1 the format word. For private keys 2 is the passphrase and 3 the
// target; for public keys 2 is the target.
void LoadRow(zkProgram program, zkVariableHash parameters, zkVariable result, void** cache,
             bool private_key) {
    if (program == nullptr) return;
    CryptoState* state = CryptoStateAccess(program, cache);
    if (state == nullptr) return SetResult(result, false);
    const OpenSSLFunctions& f = state->ssl;
    // Which functions are required depends on the kind: private keys can come from DER, PEM or
    // PKCS#12, public keys only from PEM or DER.
    bool present = private_key
                       ? HasAll(program, {FIELD(f, d2i_PrivateKey_bio), FIELD(f, d2i_PKCS12_bio),
                                          FIELD(f, PKCS12_parse), FIELD(f, PKCS12_free)})
                       : HasAll(program, {FIELD(f, PKCS12_free), FIELD(f, d2i_PUBKEY_bio)});
    if (!present) return SetResult(result, false);
    Bytes data = ValueOf(Parameter(parameters, 0));
    Bytes format_word = ValueOf(Parameter(parameters, 1));
    int format = InputFormat(format_word.data, format_word.length);
    if (!private_key && format == kInputPkcs12) {
        CryptoReport(program, "Unsupported input format");
        return SetResult(result, false);
    }
    zkVariable target = Parameter(parameters, private_key ? 3 : 2);
    // DER private keys are read without a passphrase, so only PEM and PKCS#12 input is given a
    // work estimate and refused above the limit.
    if (private_key && format != kInputDer) {
        const auto length = static_cast<size_t>(data.length);
        uint64_t work = format == kInputPem ? PemDerivationWork(data.data, length)
                                            : DerDerivationWork(data.Unsigned(), length);
        if (!DerivationWithinLimit(program, work)) return SetResult(result, false);
    }
    SslOwned bio(f.BIO_new_mem_buf(data.data, data.length), f.BIO_free);
    if (!bio) return SetResult(result, false);
    EVP_PKEY* key = nullptr;
    if (private_key) {
        Bytes passphrase = ValueOf(Parameter(parameters, 2));
        if (format == kInputPem) {
            // The passphrase as a C text, as OpenSSL takes it without a callback, but refused
            // rather than cut when it does not fit.
            PassphraseSource text{{passphrase.data, static_cast<int>(std::strlen(passphrase.data))},
                                  false};
            // After a failed read, ReportRefusedPassphrase is given the source, so a passphrase
            // the callback refused can be reported.
            key = f.PEM_read_bio_PrivateKey(bio.Get(), nullptr, PassphraseCallback, &text);
            if (key == nullptr) ReportRefusedPassphrase(program, text);
        } else if (format == kInputPkcs12) {
            // Only the key is taken from the bundle. A bundle without one leaves key null and the
            // load fails. SslOwned frees the bundle at the end of this block.
            SslOwned bundle(f.d2i_PKCS12_bio(bio.Get(), nullptr), f.PKCS12_free);
            if (bundle && !f.PKCS12_parse(bundle.Get(), passphrase.data, &key, nullptr, nullptr)) {
                key = nullptr;
            }
        } else {
            key = f.d2i_PrivateKey_bio(bio.Get(), nullptr);
        }
    } else {
        key = format == kInputPem
                  ? f.PEM_read_bio_PUBKEY(bio.Get(), nullptr, NoPassphraseCallback, nullptr)
                  : f.d2i_PUBKEY_bio(bio.Get(), nullptr);
    }
    // Stored keys belong to the table; a parsed key that was not stored is freed here.
    bool ok = key != nullptr && CryptoStoreHandle(program, state, kPkeyTable, key,
                                                  private_key ? kPkeyPrivate : kPkeyPublic, target);
    if (!ok && key != nullptr) f.EVP_PKEY_free(key);
    SetResult(result, ok);
}

// crypto_evp_sign and crypto_evp_verify, with or without a control string.
void SignatureRow(zkProgram program, zkVariableHash parameters, zkVariable result, void** cache,
                  bool sign, bool with_control) {
    if (program == nullptr) return;
    CryptoState* state = CryptoStateAccess(program, cache);
    if (state == nullptr) return SetResult(result, false);
    const OpenSSLFunctions& f = state->ssl;
    if (with_control) {
        bool present =
            sign ? HasAll(program, {FIELD(f, EVP_DigestSignInit), FIELD(f, EVP_PKEY_CTX_ctrl_str),
                                    FIELD(f, EVP_DigestSignFinal)})
                 : HasAll(program, {FIELD(f, EVP_DigestVerifyInit), FIELD(f, EVP_PKEY_CTX_ctrl_str),
                                    FIELD(f, EVP_DigestVerifyFinal)});
        if (!present) return SetResult(result, false);
    }
    const EVP_MD* md = DigestByName(program, state, Parameter(parameters, 0));
    if (md == nullptr) return SetResult(result, false);
    EVP_PKEY* key = Key(program, state, Parameter(parameters, 1));
    if (key == nullptr) return SetResult(result, false);
    // Parameter layout: 0 digest name, 1 key handle, then the control string when with_control,
    // then the data, then the signature (written when signing, read when verifying). Example:
    // CryptoEvpSignCtrl reads the control string from 2 and the data from 3, and writes the
    // signature to 4.
    int next = 2;
    Bytes control = with_control ? ValueOf(Parameter(parameters, next++)) : Bytes{nullptr, 0};
    Bytes buffer = ValueOf(Parameter(parameters, next++));
    zkVariable signature = Parameter(parameters, next);
    EVP_MD_CTX* context = NewDigestContext(state);
    if (context == nullptr) return SetResult(result, false);
    bool ready;
    if (with_control) {
        EVP_PKEY_CTX* key_context = nullptr;  // belongs to the digest context
        auto init = sign ? f.EVP_DigestSignInit : f.EVP_DigestVerifyInit;
        // The control string is applied to the key context of the init call after the init
        // succeeds and before any data is digested.
        ready = init(context, &key_context, md, nullptr, key) > 0 &&
                ApplyControlString(program, state, key_context, control.data, control.length);
    } else {
        // Without a control string the key is not bound at init; EVP_SignFinal or EVP_VerifyFinal
        // takes it at the end.
        ready = f.EVP_DigestInit(context, md) != 0;
    }
    ready = ready && f.EVP_DigestUpdate(context, buffer.data, static_cast<size_t>(buffer.length));
    bool ok = false;
    if (ready && sign) {
        // The block is KeySize plus one bytes, and only KeySize bytes are offered to the final
        // call, which writes the real length back. For example, KeySize 256 gives a 257-byte block
        // and a limit of 256.
        ProgramBlock block(program, static_cast<size_t>(KeySize(state, key)) + 1);
        size_t length = block.Size() - 1;
        unsigned int short_length = 0;
        if (block.Valid()) {
            ok = with_control ? f.EVP_DigestSignFinal(context, block.Data(), &length) > 0
                              : f.EVP_SignFinal(context, block.Data(), &short_length, key) > 0;
        }
        if (ok)
            block.HandTo(signature,
                         with_control ? static_cast<int>(length) : static_cast<int>(short_length));
    } else if (ready) {
        Bytes given = ValueOf(signature);
        int r = with_control ? f.EVP_DigestVerifyFinal(context, given.Unsigned(),
                                                       static_cast<size_t>(given.length))
                             : f.EVP_VerifyFinal(context, given.Unsigned(),
                                                 static_cast<unsigned int>(given.length), key);
        ok = r == 1;
        // Only an outright mismatch (0) is reported; a negative error fails without a message.
        if (r == 0) CryptoReport(program, "Signature mismatch");
    }
    // Every path that created the context reaches this point, so the context is freed once.
    FreeDigestContext(state, context);
    SetResult(result, ok);
}

}  // namespace

ZIRK_GUARDED_ENTRY(bi_evp_pkey_load_mem, CryptoCallFailed) {
    LoadRow(program, parameters, result, cache, true);
}
ZIRK_GUARDED_ENTRY(bi_evp_pkey_load_pubkey_mem, CryptoCallFailed) {
    LoadRow(program, parameters, result, cache, false);
}

ZIRK_GUARDED_ENTRY(EvpPkeyLoadPubkeyX509, CryptoCallFailed) {
    if (program == nullptr) return;
    CryptoState* state = CryptoStateAccess(program, cache);
    if (state == nullptr) return SetResult(result, false);
    CryptoHandle* handle = CryptoLookupHandle(program, state, kX509Table, Parameter(parameters, 0));
    // Only handles flagged as certificates are accepted.
    if (handle == nullptr || (handle->flags & kX509Certificate) == 0) {
        return SetResult(result, false);
    }
    // X509_get_pubkey returns a key the caller must free, so it is freed below unless the table
    // took it.
    EVP_PKEY* key = state->ssl.X509_get_pubkey(static_cast<X509*>(handle->object));
    bool ok = key != nullptr && CryptoStoreHandle(program, state, kPkeyTable, key, kPkeyPublic,
                                                  Parameter(parameters, 1));
    if (!ok && key != nullptr) state->ssl.EVP_PKEY_free(key);
    SetResult(result, ok);
}

// Parameters: 0 own key, 1 peer key, 2 receives the shared secret.
ZIRK_GUARDED_ENTRY(bi_evp_pkey_derive, CryptoCallFailed) {
    if (program == nullptr) return;
    CryptoState* state = CryptoStateAccess(program, cache);
    if (state == nullptr) return SetResult(result, false);
    const OpenSSLFunctions& f = state->ssl;
    if (!HasAll(program, {FIELD(f, EVP_PKEY_CTX_new), FIELD(f, EVP_PKEY_derive_init),
                          FIELD(f, EVP_PKEY_derive_set_peer), FIELD(f, EVP_PKEY_derive),
                          FIELD(f, EVP_PKEY_CTX_free)})) {
        return SetResult(result, false);
    }
    EVP_PKEY* own = Key(program, state, Parameter(parameters, 0));
    if (own == nullptr) return SetResult(result, false);
    EVP_PKEY* peer = Key(program, state, Parameter(parameters, 1));
    if (peer == nullptr) return SetResult(result, false);
    SslOwned context(f.EVP_PKEY_CTX_new(own, nullptr), f.EVP_PKEY_CTX_free);
    size_t length = 0;
    // The first EVP_PKEY_derive, with a null buffer, only reports the length needed. The second
    // fills the block and may lower length. For example, a 32-byte secret gets a 33-byte block.
    if (!context || f.EVP_PKEY_derive_init(context.Get()) <= 0 ||
        f.EVP_PKEY_derive_set_peer(context.Get(), peer) <= 0 ||
        f.EVP_PKEY_derive(context.Get(), nullptr, &length) <= 0) {
        return SetResult(result, false);
    }
    ProgramBlock block(program, length + 1);
    if (!block.Valid() || f.EVP_PKEY_derive(context.Get(), block.Data(), &length) <= 0) {
        return SetResult(result, false);
    }
    // Only the length set by the second derive is handed to parameter 2.
    block.HandTo(Parameter(parameters, 2), static_cast<int>(length));
    SetResult(result, true);
}

ZIRK_GUARDED_ENTRY(bi_evp_pkey_free, CryptoCallFailed) {
    CryptoFreeBuiltin(program, parameters, result, cache, kPkeyTable);
}

ZIRK_GUARDED_ENTRY(CryptoEvpSign, CryptoCallFailed) {
    SignatureRow(program, parameters, result, cache, true, false);
}
ZIRK_GUARDED_ENTRY(CryptoEvpVerify, CryptoCallFailed) {
    SignatureRow(program, parameters, result, cache, false, false);
}
ZIRK_GUARDED_ENTRY(CryptoEvpSignCtrl, CryptoCallFailed) {
    SignatureRow(program, parameters, result, cache, true, true);
}
ZIRK_GUARDED_ENTRY(CryptoEvpVerifyCtrl, CryptoCallFailed) {
    SignatureRow(program, parameters, result, cache, false, true);
}
