// PBKDF1 and PBKDF2 (PKCS #5 v2.0, RFC 2898): the iteration loops are the library's own, the
// digest and HMAC primitives OpenSSL's.
#include <cstring>

#include "builtins/BuiltinGuard.h"
#include "builtins/ZKBCrypto/CryptoBuiltins.h"
#include "builtins/ZKBCrypto/CryptoSupport.h"
#include "builtins/ZKBCrypto/OpenSSLBinding.h"
#include "core/String.h"

namespace {

// PBKDF1 takes a salt of exactly this many bytes, and bi_crypto_pbkdf1 rejects any other length
// before hashing.
constexpr int kPbkdf1SaltLength = 8;
// The most digest or HMAC rounds one call makes (iterations times blocks), so that a number
// from outside cannot keep the call running for hours, and the longest key PBKDF2 derives.
constexpr long long kMaxRounds = 1 << 24;
// Capping the key length at 1 MiB, before blocks is computed, keeps h_length * blocks well inside
// size_t and int for the output buffer.
constexpr int kMaxDerivedKeyLength = 1 << 20;

// Returns void so that a guarded entry can end with "return SetResult(result, false);" in a single
// statement.
void SetResult(zkVariable result, bool ok) { zkVariable_SetValue_Integer(result, ok ? 1 : 0); }

struct PbkdfParameters {
    Bytes digest_name, password, salt;
    int iterations, key_length;
    zkVariable output;
};

// Slots are 0 digest name, 1 password, 2 salt, 3 iterations, 4 key length, 5 output variable. The
// braces fill PbkdfParameters in field declaration order, so reordering its fields would silently
// swap these values.
PbkdfParameters ReadParameters(zkVariableHash parameters) {
    return {ValueOf(Parameter(parameters, 0)),
            ValueOf(Parameter(parameters, 1)),
            ValueOf(Parameter(parameters, 2)),
            zkVariable_Value_Integer(Parameter(parameters, 3)),
            zkVariable_Value_Integer(Parameter(parameters, 4)),
            Parameter(parameters, 5)};
}

// Comparing lengths first means CompareNoCase never reads past the end of name. The match ignores
// case, so "SHA1" passes as "sha1".
bool NameIs(const Bytes& name, const char* word) {
    int length = static_cast<int>(std::strlen(word));
    return name.length == length && CompareNoCase(name.data, word, length) == 0;
}

// T1 = H(password || salt), then T = H(T) for the remaining iterations, into block.
bool Pbkdf1(const CryptoState* state, const EVP_MD* md, const PbkdfParameters& p, int size,
            unsigned char* block) {
    const OpenSSLFunctions& f = state->ssl;
    EVP_MD_CTX* context = NewDigestContext(state);
    if (context == nullptr) return false;
    unsigned int n = 0;
    bool ok =
        f.EVP_DigestInit(context, md) &&
        f.EVP_DigestUpdate(context, p.password.data, static_cast<size_t>(p.password.length)) &&
        f.EVP_DigestUpdate(context, p.salt.data, static_cast<size_t>(p.salt.length)) &&
        f.EVP_DigestFinal(context, block, &n);
    // The first digest above counts as iteration 1, so iterations == 1 leaves just T1. Each later
    // round digests the size bytes already in block and writes the result back over them.
    for (int i = 1; ok && i < p.iterations; i++) {
        ok = f.EVP_DigestInit(context, md) &&
             f.EVP_DigestUpdate(context, block, static_cast<size_t>(size)) &&
             f.EVP_DigestFinal(context, block, &n);
    }
    // Reached on success and on failure alike, so the context is freed even when a digest step
    // fails partway.
    FreeDigestContext(state, context);
    return ok;
}

// T_i = U_1 ^ ... ^ U_c with U_1 = PRF(password, salt || INT(i)) and U_j = PRF(password, U_j-1).
// A digest HMAC cannot use gives false with "Unsupported digest" stored.
bool Pbkdf2(zkProgram program, const CryptoState* state, const EVP_MD* md, const PbkdfParameters& p,
            int h_length, int blocks, unsigned char* output) {
    const OpenSSLFunctions& f = state->ssl;
    HMAC_CTX* context = NewHmacContext(state);
    auto* u =
        static_cast<unsigned char*>(zkProgram_Allocate(program, static_cast<size_t>(h_length)));
    // When either allocation failed, ok starts false and the loop never runs. The check after the
    // loop then stores no "Unsupported digest" message.
    bool ok = context != nullptr && u != nullptr;
    for (int i = 1; ok && i <= blocks; i++) {
        // Block i fills bytes (i-1)*h_length onward. For example, with h_length 32, block 2 starts
        // at byte 32 of output.
        unsigned char* t = output + static_cast<size_t>(i - 1) * static_cast<size_t>(h_length);
        // INT(i) is i as four big-endian bytes: i = 1 gives 00 00 00 01, and i = 258 gives 00 00
        // 01 02.
        const unsigned char index[4] = {
            static_cast<unsigned char>(i >> 24), static_cast<unsigned char>(i >> 16),
            static_cast<unsigned char>(i >> 8), static_cast<unsigned char>(i)};
        // Each block runs PrepareHmacContext before HMAC_Init and CleanHmacContext after, so one
        // context serves every block.
        PrepareHmacContext(state, context);
        ok = f.HMAC_Init(context, p.password.data, p.password.length, md) &&
             f.HMAC_Update(context, p.salt.Unsigned(), static_cast<size_t>(p.salt.length)) &&
             f.HMAC_Update(context, index, sizeof index) && f.HMAC_Final(context, t, nullptr);
        // t keeps U_1 as the start of the running XOR, while u carries the chain forward to U_2.
        if (ok) std::memcpy(u, t, static_cast<size_t>(h_length));
        for (int j = 1; ok && j < p.iterations; j++) {
            // The one-shot HMAC reads U_j-1 from u and writes U_j back into u. It leaves the block
            // context alone.
            ok = f.HMAC(md, p.password.data, p.password.length, u, static_cast<size_t>(h_length), u,
                        nullptr) != nullptr;
            // Each round folds U_j into t, so after c iterations t holds U_1 ^ ... ^ U_c.
            for (int k = 0; ok && k < h_length; k++) t[k] ^= u[k];
        }
        CleanHmacContext(state, context);
    }
    // Memory was there, so HMAC refused the digest: it is known by name but cannot run here (a
    // provider not loaded, or an extendable-output function such as shake128).
    if (!ok && context != nullptr && u != nullptr) CryptoReport(program, "Unsupported digest");
    zkProgram_Free(program, u);
    if (context != nullptr) FreeHmacContext(state, context);
    return ok;
}

}  // namespace

ZIRK_GUARDED_ENTRY(bi_crypto_pbkdf1, CryptoCallFailed) {
    if (program == nullptr) return;
    CryptoState* state = CryptoStateAccess(program, cache);
    if (state == nullptr) return SetResult(result, false);
    PbkdfParameters p = ReadParameters(parameters);
    if (p.salt.length != kPbkdf1SaltLength) {
        CryptoReport(program, "Invalid salt length");
        return SetResult(result, false);
    }
    if (p.iterations < 1 || p.iterations > kMaxRounds) {
        CryptoReport(program, "Invalid number of iterations");
        return SetResult(result, false);
    }
    // PBKDF1 accepts only these three digests, by name and ignoring case. Any other name is
    // refused even when OpenSSL knows it.
    if (!NameIs(p.digest_name, "md2") && !NameIs(p.digest_name, "md5") &&
        !NameIs(p.digest_name, "sha1")) {
        CryptoReport(program, "Invalid digest");
        return SetResult(result, false);
    }
    const EVP_MD* md = state->ssl.EVP_get_digestbyname(p.digest_name.data);
    if (md == nullptr) {
        CryptoReport(program, "Unsupported digest");
        return SetResult(result, false);
    }
    // If DigestSize returns -1, every key length of 1 or more exceeds it, so the call fails with
    // "Invalid derived key length".
    int size = DigestSize(state, md);
    // The key can be no longer than one digest. For sha1's 20-byte output, key lengths 1 to 20
    // pass.
    if (p.key_length < 1 || p.key_length > size) {
        CryptoReport(program, "Invalid derived key length");
        return SetResult(result, false);
    }
    ProgramBlock block(program, static_cast<size_t>(size) + 1);
    if (!block.Valid() || !Pbkdf1(state, md, p, size, block.Data())) {
        return SetResult(result, false);
    }
    // Only the first key_length bytes of the final digest reach the output variable.
    block.HandTo(p.output, p.key_length);
    SetResult(result, true);
}

ZIRK_GUARDED_ENTRY(bi_crypto_pbkdf2, CryptoCallFailed) {
    if (program == nullptr) return;
    CryptoState* state = CryptoStateAccess(program, cache);
    if (state == nullptr) return SetResult(result, false);
    PbkdfParameters p = ReadParameters(parameters);
    if (p.iterations < 1 || p.iterations > kMaxRounds) {
        CryptoReport(program, "Invalid number of iterations");
        return SetResult(result, false);
    }
    if (p.key_length < 1 || p.key_length > kMaxDerivedKeyLength) {
        CryptoReport(program, "Invalid derived key length");
        return SetResult(result, false);
    }
    const EVP_MD* md = state->ssl.EVP_get_digestbyname(p.digest_name.data);
    if (md == nullptr) {
        CryptoReport(program, "Unsupported digest");
        return SetResult(result, false);
    }
    // A size below 1 covers -1, the case where no way of asking is bound. Such a digest cannot
    // produce a block, so the call fails with "Unsupported digest".
    int h_length = DigestSize(state, md);
    if (h_length < 1) {
        CryptoReport(program, "Unsupported digest");
        return SetResult(result, false);
    }
    // This is a ceiling division. With key_length 50 and sha256 (h_length 32), blocks = (50 + 31)
    // / 32 = 2.
    int blocks = static_cast<int>((static_cast<long long>(p.key_length) + h_length - 1) / h_length);
    // The cap counts all HMAC rounds. With 10,000,000 iterations and 2 blocks, 20,000,000 is more
    // than 16,777,216, so the call is refused even though each factor passes on its own.
    if (static_cast<long long>(p.iterations) * blocks > kMaxRounds) {
        CryptoReport(program, "Invalid number of iterations");
        return SetResult(result, false);
    }
    // The buffer holds whole blocks, 64 bytes in the example above. HandTo then passes on just the
    // first 50.
    ProgramBlock output(program, static_cast<size_t>(h_length) * static_cast<size_t>(blocks) + 1);
    if (!output.Valid() || !Pbkdf2(program, state, md, p, h_length, blocks, output.Data())) {
        return SetResult(result, false);
    }
    output.HandTo(p.output, p.key_length);
    SetResult(result, true);
}
