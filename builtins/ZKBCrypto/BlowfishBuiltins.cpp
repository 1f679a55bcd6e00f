// bf_encrypt and bf_decrypt: the library's own Blowfish with a 16-byte key. Deprecated; the
// engine decides per program whether they still run.
#include "builtins/BuiltinGuard.h"
#include "builtins/ZKBCrypto/Blowfish.h"
#include "builtins/ZKBCrypto/CryptoBuiltins.h"
#include "builtins/ZKBCrypto/CryptoSupport.h"

namespace {

constexpr int kKeyLength = 16;

void BlowfishRow(zkProgram program, zkVariableHash parameters, zkVariable result, const char* row,
                 bool encrypt) {
    if (program == nullptr) return;
    // The deprecation check comes first, so a disabled row reports and returns 0 without reading
    // its parameters.
    if (zkProgram_Deprecated_Enabled(program, row) == 0) {
        CryptoReport(program, "%s is deprecated and has been disabled", row);
        zkVariable_SetValue_Integer(result, 0);
        return;
    }
    Bytes key = ValueOf(Parameter(parameters, 0));
    Bytes input = ValueOf(Parameter(parameters, 1));
    // Any key other than exactly 16 bytes gives 0 with no message.
    if (key.length != kKeyLength) {
        zkVariable_SetValue_Integer(result, 0);
        return;
    }
    size_t length = static_cast<size_t>(input.length);
    // The block covers the padded output plus a spare byte: 13 input bytes give 8 + 9 = 17 for the
    // 16 Encrypt writes, and decryption never writes more than the input length.
    ProgramBlock block(program, length / Blowfish::kBlockSize * Blowfish::kBlockSize + 9);
    if (!block.Valid()) {
        zkVariable_SetValue_Integer(result, 0);
        return;
    }
    auto* cipher = new Blowfish(key.Unsigned(), kKeyLength);
    size_t written = 0;
    bool ok = true;
    if (encrypt) {
        written = cipher->Encrypt(input.Unsigned(), length, block.Data());
    } else {
        ok = cipher->Decrypt(input.Unsigned(), length, block.Data(), &written);
    }
    delete cipher;
    // The output parameter is set only on success; a failed decryption leaves it as it was.
    if (ok) block.HandTo(Parameter(parameters, 2), static_cast<int>(written));
    zkVariable_SetValue_Integer(result, ok ? 1 : 0);
}

}  // namespace

ZIRK_GUARDED_ENTRY(bi_bf_encrypt, CryptoCallFailed) {
    (void)cache;
    BlowfishRow(program, parameters, result, "bf_encrypt", true);
}

ZIRK_GUARDED_ENTRY(bi_bf_decrypt, CryptoCallFailed) {
    (void)cache;
    BlowfishRow(program, parameters, result, "bf_decrypt", false);
}
