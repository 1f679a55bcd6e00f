// Digests, HMACs, random bytes, base64 and XOR. MD5, HMAC-MD5 and base64 are the core's own and
// need no OpenSSL; the rest go through the OpenSSL bound for the program.
#include <climits>
#include <cstring>

#include "builtins/BuiltinGuard.h"
#include "builtins/ZKBCrypto/CryptoBuiltins.h"
#include "builtins/ZKBCrypto/CryptoHandles.h"
#include "builtins/ZKBCrypto/CryptoSupport.h"
#include "builtins/ZKBCrypto/OpenSSLBinding.h"
#include "core/Base64.h"
#include "core/MD5.h"

namespace {

// Read size for bi_crypto_md5_file. Full chunks of this size go to Update, and the last, shorter
// read goes to Final.
constexpr int kFileChunk = 8192;

// The digest of that name, or null with "Unsupported digest" stored.
const EVP_MD* DigestByName(zkProgram program, const CryptoState* state, zkVariable name) {
    const EVP_MD* md = state->ssl.EVP_get_digestbyname(ValueOf(name).data);
    // Every caller treats null as failure and sets its own result, so the message is stored once
    // here.
    if (md == nullptr) CryptoReport(program, "Unsupported digest");
    return md;
}

// The digest and HMAC rows that answer in the output format: SHA1/SHA256 over the buffer when
// key is null, else HMAC with the key.
void DigestRow(zkProgram program, zkVariableHash parameters, zkVariable result, void** cache,
               bool sha256, bool keyed) {
    // Without a program, nothing is written, not even result.
    if (program == nullptr) return;
    CryptoState* state = CryptoStateAccess(program, cache);
    if (state == nullptr) {
        zkVariable_SetValue_Integer(result, 0);
        return;
    }
    const OpenSSLFunctions& f = state->ssl;
    // SHA-256 is optional in the binding. The HMAC form needs EVP_sha256 and the plain form needs
    // SHA256, and either one missing is reported before any parameter is read.
    if (sha256 && (keyed ? f.EVP_sha256 == nullptr : f.SHA256 == nullptr)) {
        CryptoReportUnsupported(program, "SHA256");
        zkVariable_SetValue_Integer(result, 0);
        return;
    }
    Bytes buffer = ValueOf(Parameter(parameters, 0));
    // Parameter positions shift with keyed. Plain rows read buffer, format and output at 0, 1 and
    // 2, while HMAC rows read buffer, key, format and output at 0 to 3, so output ends at index 2
    // or 3.
    int next = 1;
    Bytes key = keyed ? ValueOf(Parameter(parameters, next++)) : Bytes{};
    int format = OutputFormat(Parameter(parameters, next++));
    zkVariable output = Parameter(parameters, next);
    // EVP_MAX_MD_SIZE bounds every digest, so the buffer fits both SHA-1 and SHA-256 in either
    // branch.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    bool ok;
    if (keyed) {
        const EVP_MD* md = sha256 ? f.EVP_sha256() : f.EVP_sha1();
        ok = f.HMAC(md, key.data, key.length, buffer.Unsigned(), static_cast<size_t>(buffer.length),
                    digest, &size) != nullptr;
    } else {
        // The one-shot SHA1 and SHA256 calls return no length, so size comes from the constants:
        // 20 bytes for SHA-1, 32 for SHA-256.
        size = sha256 ? SHA256_DIGEST_LENGTH : SHA_DIGEST_LENGTH;
        auto* hash = sha256 ? f.SHA256 : f.SHA1;
        ok = hash(buffer.Unsigned(), static_cast<size_t>(buffer.length), digest) != nullptr;
    }
    // Output is written only on success; result is set to 1 or 0 in either case.
    if (ok) SetDigestResult(program, output, digest, static_cast<int>(size), format);
    zkVariable_SetValue_Integer(result, ok ? 1 : 0);
}

// crypto_digest_block_size and crypto_digest_size.
void DigestInfoRow(zkProgram program, zkVariableHash parameters, zkVariable result, void** cache,
                   bool block_size) {
    if (program == nullptr) return;
    CryptoState* state = CryptoStateAccess(program, cache);
    // A null state and an unknown digest name both leave md null. The result -1 then keeps failure
    // apart from any real size.
    const EVP_MD* md = state ? DigestByName(program, state, Parameter(parameters, 0)) : nullptr;
    if (md == nullptr) {
        zkVariable_SetValue_Integer(result, -1);
        return;
    }
    zkVariable_SetValue_Integer(result,
                                block_size ? DigestBlockSize(state, md) : DigestSize(state, md));
}

}  // namespace

// Hex MD5 of parameter 0 into result. It uses only the core MD5 and never touches program or
// OpenSSL.
ZIRK_GUARDED_ENTRY(bi_crypto_md5, CryptoCallFailed) {
    (void)program;
    (void)cache;
    Bytes buffer = ValueOf(Parameter(parameters, 0));
    unsigned char digest[MD5::kDigestSize];
    char hex[MD5::kHexSize];
    MD5::Digest(buffer.data, static_cast<size_t>(buffer.length), digest);
    MD5::ToHex(digest, hex);
    zkVariable_SetValue(result, hex, MD5::kHexSize);
}

ZIRK_GUARDED_ENTRY(bi_crypto_md5_file, CryptoCallFailed) {
    (void)cache;
    // The file is opened through the program, so there is nothing to do without one.
    if (program == nullptr) return;
    int name_length = 0;
    char* name = zkVariable_Value_NS(Parameter(parameters, 0), &name_length);
    int location = LocationKeyword(Parameter(parameters, 1));
    zkFile file = zkFile_Open(program, location, name ? name : "", name_length, 1);
    zkProgram_Free(program, name);
    int error_length = 0;
    if (file == nullptr) {
        const char* error = zkFile_Error(program, nullptr, &error_length);
        // The library's error text is capped at 1000 characters in the stored report.
        CryptoReport(program, "%.*s", error_length < 1000 ? error_length : 1000,
                     error ? error : "");
        zkVariable_SetValue_Integer(result, 0);
        return;
    }
    MD5 md5;
    auto* chunk = new unsigned char[kFileChunk];
    int n;
    while ((n = zkFile_Read(file, chunk, kFileChunk)) == kFileChunk) md5.Update(chunk, kFileChunk);
    // On a read error, the file is closed and the chunk freed, and parameter 2 is left unwritten.
    if (n < 0) {
        const char* error = zkFile_Error(program, file, &error_length);
        CryptoReport(program, "%.*s", error_length < 1000 ? error_length : 1000,
                     error ? error : "");
        zkFile_Close(file);
        delete[] chunk;
        zkVariable_SetValue_Integer(result, 0);
        return;
    }
    unsigned char digest[MD5::kDigestSize];
    char hex[MD5::kHexSize];
    md5.Final(chunk, static_cast<size_t>(n), digest);
    zkFile_Close(file);
    delete[] chunk;
    MD5::ToHex(digest, hex);
    // The hex digest goes to parameter 2, while result only holds 1 for success.
    zkVariable_SetValue(Parameter(parameters, 2), hex, MD5::kHexSize);
    zkVariable_SetValue_Integer(result, 1);
}

// The four rows differ only in their flags. sha256 picks SHA-256 over SHA-1, and keyed picks HMAC
// over a plain digest and adds the key parameter.
ZIRK_GUARDED_ENTRY(bi_crypto_sha1, CryptoCallFailed) {
    DigestRow(program, parameters, result, cache, false, false);
}
ZIRK_GUARDED_ENTRY(bi_crypto_sha256, CryptoCallFailed) {
    DigestRow(program, parameters, result, cache, true, false);
}
ZIRK_GUARDED_ENTRY(bi_crypto_hmac_sha1, CryptoCallFailed) {
    DigestRow(program, parameters, result, cache, false, true);
}
ZIRK_GUARDED_ENTRY(bi_crypto_hmac_sha256, CryptoCallFailed) {
    DigestRow(program, parameters, result, cache, true, true);
}

// HMAC-MD5 from the core's MD5 needs no crypto state and has no failing path. Once a program
// exists, the result is always 1, with parameters buffer, key, format and output.
ZIRK_GUARDED_ENTRY(bi_crypto_hmac_md5, CryptoCallFailed) {
    (void)cache;
    if (program == nullptr) return;
    Bytes buffer = ValueOf(Parameter(parameters, 0));
    Bytes key = ValueOf(Parameter(parameters, 1));
    int format = OutputFormat(Parameter(parameters, 2));
    unsigned char digest[MD5::kDigestSize];
    MD5::HMAC(buffer.data, static_cast<size_t>(buffer.length), key.data,
              static_cast<size_t>(key.length), digest);
    SetDigestResult(program, Parameter(parameters, 3), digest, MD5::kDigestSize, format);
    zkVariable_SetValue_Integer(result, 1);
}

// Parameter 0 names the digest; the result is its block size in bytes, or -1.
ZIRK_GUARDED_ENTRY(bi_crypto_digest_block_size, CryptoCallFailed) {
    DigestInfoRow(program, parameters, result, cache, true);
}
ZIRK_GUARDED_ENTRY(bi_crypto_digest_size, CryptoCallFailed) {
    DigestInfoRow(program, parameters, result, cache, false);
}

ZIRK_GUARDED_ENTRY(bi_crypto_evp_digest, CryptoCallFailed) {
    if (program == nullptr) return;
    CryptoState* state = CryptoStateAccess(program, cache);
    const EVP_MD* md = state ? DigestByName(program, state, Parameter(parameters, 0)) : nullptr;
    if (md == nullptr) {
        zkVariable_SetValue_Integer(result, 0);
        return;
    }
    const OpenSSLFunctions& f = state->ssl;
    Bytes buffer = ValueOf(Parameter(parameters, 1));
    EVP_MD_CTX* context = NewDigestContext(state);
    // The block holds one byte more than the digest size, and the length handed on is the n that
    // DigestFinal reports.
    ProgramBlock block(program, static_cast<size_t>(DigestSize(state, md)) + 1);
    unsigned int n = 0;
    bool ok = false;
    if (context != nullptr && block.Valid()) {
        // A digest OpenSSL knows by name may still be unavailable (a provider not loaded).
        if (f.EVP_DigestInit(context, md) == 0) {
            CryptoReport(program, "Unsupported digest");
        } else {
            // Update and Final are short-circuited, so ok is false as soon as either returns 0,
            // and Final is then skipped.
            ok = f.EVP_DigestUpdate(context, buffer.data, static_cast<size_t>(buffer.length)) &&
                 f.EVP_DigestFinal(context, block.Data(), &n);
        }
    }
    // The context is freed on every path that made one, including an init failure, before any
    // output is written.
    if (context != nullptr) FreeDigestContext(state, context);
    if (ok) block.HandTo(Parameter(parameters, 2), static_cast<int>(n));
    zkVariable_SetValue_Integer(result, ok ? 1 : 0);
}

ZIRK_GUARDED_ENTRY(bi_crypto_evp_hmac, CryptoCallFailed) {
    if (program == nullptr) return;
    CryptoState* state = CryptoStateAccess(program, cache);
    const EVP_MD* md = state ? DigestByName(program, state, Parameter(parameters, 0)) : nullptr;
    if (md == nullptr) {
        zkVariable_SetValue_Integer(result, 0);
        return;
    }
    Bytes key = ValueOf(Parameter(parameters, 1));
    Bytes buffer = ValueOf(Parameter(parameters, 2));
    ProgramBlock block(program, static_cast<size_t>(DigestSize(state, md)) + 1);
    unsigned int n = 0;
    // Parameters are digest name, key, buffer and output, and HMAC runs only when the block was
    // allocated.
    bool ok = block.Valid() &&
              state->ssl.HMAC(md, key.data, key.length, buffer.Unsigned(),
                              static_cast<size_t>(buffer.length), block.Data(), &n) != nullptr;
    if (!ok) {
        // A failed allocation is not reported as an unsupported digest; an HMAC failure with a
        // valid block is.
        if (block.Valid()) CryptoReport(program, "Unsupported digest");
        zkVariable_SetValue_Integer(result, 0);
        return;
    }
    block.HandTo(Parameter(parameters, 3), static_cast<int>(n));
    zkVariable_SetValue_Integer(result, 1);
}

// Random bytes from the program's own choice of source: an engine's method when the program
// chose one, else OpenSSL's default.
ZIRK_GUARDED_ENTRY(bi_crypto_rand_bytes, CryptoCallFailed) {
    // On every failure (null state, count out of range, block or source failing), result is left
    // untouched. Only a source returning 1 gives result n bytes.
    if (program == nullptr) return;
    CryptoState* state = CryptoStateAccess(program, cache);
    if (state == nullptr) return;
    int n = zkVariable_Value_Integer(Parameter(parameters, 0));
    // Counts from 1 to INT_MAX - 1 are served; anything else returns without output.
    if (n < 1 || n == INT_MAX) return;
    ProgramBlock block(program, static_cast<size_t>(n) + 1);
    if (!block.Valid()) return;
    // state->random is set only by bi_crypto_rand_set_rand_engine. Without it, the library's
    // RAND_bytes is used.
    int made = state->random != nullptr ? state->random->bytes(block.Data(), n)
                                        : state->ssl.RAND_bytes(block.Data(), n);
    if (made == 1) block.HandTo(result, n);
}

// Chooses the program's random source; OpenSSL's process-wide method is left as it is, so that
// no other program's random bytes or keys come from this program's engine.
ZIRK_GUARDED_ENTRY(bi_crypto_rand_set_rand_engine, CryptoCallFailed) {
    if (program == nullptr) return;
    Bytes name = ValueOf(Parameter(parameters, 0));
    CryptoState* state = CryptoStateAccess(program, cache);
    if (state == nullptr) {
        zkVariable_SetValue_Integer(result, 0);
        return;
    }
    const OpenSSLFunctions& f = state->ssl;
    // An empty name returns the program to OpenSSL's default source and always succeeds.
    if (name.length == 0) {
        state->random = nullptr;
        zkVariable_SetValue_Integer(result, 1);
        return;
    }
    ENGINE* engine = CryptoFindEngine(program, state, name.data, name.length);
    // ENGINE_get_RAND is optional in the binding. Without it, or without an engine of that name,
    // method stays null, the result is 0 and the earlier choice stays in force.
    const RAND_METHOD* method = engine && f.ENGINE_get_RAND ? f.ENGINE_get_RAND(engine) : nullptr;
    // A method without a byte source cannot serve the random rows.
    if (method == nullptr || method->bytes == nullptr) {
        zkVariable_SetValue_Integer(result, 0);
        return;
    }
    // Only the method pointer is kept; the engine itself is not stored in the state here.
    state->random = method;
    zkVariable_SetValue_Integer(result, 1);
}

ZIRK_GUARDED_ENTRY(bi_crypto_base64_encode, CryptoCallFailed) {
    (void)cache;
    Bytes data = ValueOf(Parameter(parameters, 0));
    // Four characters per three bytes, rounded up, plus one byte: 10 bytes give (12 / 3) * 4 + 1 =
    // 17.
    size_t size = (static_cast<size_t>(data.length) + 2) / 3 * 4 + 1;
    ProgramBlock block(program, size);
    if (!block.Valid()) return;
    int n = Base64Encode(data.Unsigned(), block.Text(), data.length);
    block.HandTo(result, n);
}

ZIRK_GUARDED_ENTRY(bi_crypto_base64_decode, CryptoCallFailed) {
    (void)cache;
    Bytes data = ValueOf(Parameter(parameters, 0));
    // Three bytes per four characters, plus 3 for rounding: 10 characters give 30 / 4 + 3 = 10
    // bytes.
    size_t size = static_cast<size_t>(data.length) * 3 / 4 + 3;
    ProgramBlock block(program, size);
    if (!block.Valid()) return;
    int n = Base64Decode(data.data, block.Data(), data.length);
    block.HandTo(result, n);
}

// XORs buffer into dest in place over the shorter length, and result is never set. With a 5-byte
// buffer and a 3-byte dest, only dest's 3 bytes change.
ZIRK_GUARDED_ENTRY(bi_crypto_xor, CryptoCallFailed) {
    (void)program;
    (void)result;
    (void)cache;
    Bytes buffer = ValueOf(Parameter(parameters, 0));
    Bytes dest = ValueOf(Parameter(parameters, 1));
    int n = buffer.length < dest.length ? buffer.length : dest.length;
    for (int i = 0; i < n; i++) dest.data[i] = static_cast<char>(dest.data[i] ^ buffer.data[i]);
}
