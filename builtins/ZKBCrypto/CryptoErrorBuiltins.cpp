// The error and version rows: the program's last-error text, OpenSSL's error queue, and the
// version text of the OpenSSL in use.
#include "builtins/BuiltinGuard.h"
#include "builtins/ZKBCrypto/CryptoBuiltins.h"
#include "builtins/ZKBCrypto/CryptoState.h"
#include "builtins/ZKBCrypto/OpenSSLBinding.h"

namespace {

// Null and empty text both store an empty value of length 0, so callers can pass OpenSSL's reason
// string through without a null check.
void SetText(zkVariable variable, const char* text) {
    if (text == nullptr || *text == '\0') {
        zkVariable_SetValue(variable, "", 0);
    } else {
        zkVariable_SetValue(variable, text, -1);
    }
}

}  // namespace

// Text stored for the program takes precedence. Only when none is stored does it pop the oldest
// code from OpenSSL's queue, turn it into reason text and also hand that to CryptoReport, which
// bi_crypto_next_error does not do.
ZIRK_GUARDED_ENTRY(bi_crypto_last_error, CryptoCallFailed) {
    (void)parameters;
    if (program == nullptr) return;
    if (const char* stored = CryptoLastError(program)) {
        SetText(result, stored);
        return;
    }
    CryptoState* state = CryptoStateAccess(program, cache);
    // Without state neither source can be read, so the result is empty text.
    if (state == nullptr) {
        SetText(result, nullptr);
        return;
    }
    const char* reason = state->ssl.ERR_reason_error_string(state->ssl.ERR_get_error());
    if (reason != nullptr) CryptoReport(program, "%s", reason);
    SetText(result, reason);
}

// Stored text is returned once and then cleared, so later calls read OpenSSL's queue, popping one
// code per call.
ZIRK_GUARDED_ENTRY(bi_crypto_next_error, CryptoCallFailed) {
    (void)parameters;
    if (program == nullptr) return;
    if (const char* stored = CryptoLastError(program)) {
        SetText(result, stored);
        CryptoClearError(program);
        return;
    }
    CryptoState* state = CryptoStateAccess(program, cache);
    if (state == nullptr) {
        SetText(result, nullptr);
        return;
    }
    SetText(result, state->ssl.ERR_reason_error_string(state->ssl.ERR_get_error()));
}

// Clears both the stored text and OpenSSL's queue. With no state it returns before clearing
// either, so the stored text stays.
ZIRK_GUARDED_ENTRY(bi_crypto_clear_error, CryptoCallFailed) {
    (void)parameters;
    (void)result;
    if (program == nullptr) return;
    CryptoState* state = CryptoStateAccess(program, cache);
    if (state == nullptr) return;
    CryptoClearError(program);
    state->ssl.ERR_clear_error();
}

// Pops one code and returns the number rather than its text, cast from unsigned long to int. The
// result is 0 when there is no state.
ZIRK_GUARDED_ENTRY(bi_crypto_last_ssl_error, CryptoCallFailed) {
    (void)parameters;
    if (program == nullptr) return;
    CryptoState* state = CryptoStateAccess(program, cache);
    zkVariable_SetValue_Integer(result, state ? static_cast<int>(state->ssl.ERR_get_error()) : 0);
}

ZIRK_GUARDED_ENTRY(bi_crypto_library_version, CryptoCallFailed) {
    if (program == nullptr) return;
    CryptoState* state = CryptoStateAccess(program, cache);
    if (state == nullptr) {
        SetText(result, nullptr);
        return;
    }
    // Parameter 0 is the row's single info parameter; its integer selects the text VersionText
    // returns.
    int selector = zkVariable_Value_Integer(zkVariableHash_Index(parameters, 0));
    SetText(result, VersionText(state, selector));
}
