/*
 * Finds or builds each program's crypto state and keeps its last-error text, both as persistent
 * values of the host. CryptoStateAccess clears the old text, takes the state from the caller's
 * cache slot or from the host, or builds one (tables, then the OpenSSL binding, then a serial) and
 * registers it with CryptoStateTeardown, then claims the thread's OpenSSL error queue for it.
 * CryptoReport formats into a stack buffer and stores a copy, which the host frees with FreeText.
 */
#include "builtins/ZKBCrypto/CryptoState.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "builtins/ZKBCrypto/CryptoHandles.h"
#include "builtins/ZKBCrypto/OpenSSLBinding.h"
#include "platform/ThreadWord.h"

namespace {

constexpr char kStateKey[] = "Zirk-Crypto";
constexpr int kStateKeyLength = 11;
constexpr char kErrorKey[] = "Zirk-Crypto-Error";
constexpr int kErrorKeyLength = 17;
constexpr int kReportSize = 8192;

// Starts at 1, so no state's serial equals the 0 that means no owner; relaxed order is enough
// because only distinct values matter.
std::atomic<uint64_t> next_serial{1};
// The serial of the state whose calls last ran OpenSSL on this thread, and so may have left errors
// in the thread's queue; 0 for none (and always for a thread without a slot of its own, whose
// queue is then cleared before every call).
ThreadWord error_queue_owner;
// Serials are 64-bit and go through a word the width of uintptr_t, so the build stops where that
// word could not hold them.
static_assert(sizeof(std::uintptr_t) >= sizeof(uint64_t));

void FreeText(zkProgram program, void* text) { zkProgram_Free(program, text); }

// Errors another program left in this thread's queue are not this program's to read.
void TakeErrorQueue(const CryptoState* state) {
    // Same serial: any errors in the queue are this state's own and are left alone.
    if (error_queue_owner.Get() == state->serial) return;
    state->ssl.ERR_clear_error();
    error_queue_owner.Set(state->serial);
}

void FreeStateBlocks(zkProgram program, CryptoState* state) {
    for (CryptoHandleTable& table : state->tables) zkProgram_Free(program, table.entries);
    zkProgram_Free(program, state);
}

CryptoState* BuildState(zkProgram program) {
    auto* state = static_cast<CryptoState*>(zkProgram_Allocate(program, sizeof(CryptoState)));
    if (state == nullptr) return nullptr;
    // Zeroing first means tables not yet reached still have null entries when FreeStateBlocks runs
    // after a later step fails.
    std::memset(state, 0, sizeof *state);
    state->program = program;
    for (CryptoHandleTable& table : state->tables) {
        if (!CryptoTableInit(program, &table)) {
            FreeStateBlocks(program, state);
            return nullptr;
        }
    }
    const char* missing = nullptr;
    if (!BindOpenSSL(program, state, &missing)) {
        // CryptoStateAccess cleared the error text before building, so this text survives for the
        // script to read.
        CryptoReport(program, "Unable to load SSL routine %.200s\n", missing);
        FreeStateBlocks(program, state);
        return nullptr;
    }
    // Taken only after binding succeeded, so a failed build uses up no serial.
    state->serial = next_serial.fetch_add(1, std::memory_order_relaxed);
    // Adds OpenSSL's PKCS#5 and PKCS#12 password-based encryption algorithms once per state,
    // before any builtin can need them.
    state->ssl.PKCS5_PBE_add();
    state->ssl.PKCS12_PBE_add();
    return state;
}

}  // namespace

CryptoState* CryptoStateAccess(zkProgram program, void** cache) {
    // Cleared before anything else, so a text BuildState stores on failure is what the caller
    // reads back.
    CryptoClearError(program);
    auto* state = cache != nullptr ? static_cast<CryptoState*>(*cache) : nullptr;
    if (state == nullptr) {
        state = static_cast<CryptoState*>(
            zkProgram_Lookup_Persistent(program, kStateKey, kStateKeyLength));
    }
    if (state == nullptr) {
        state = BuildState(program);
        if (state == nullptr) return nullptr;
        zkProgram_Register_Persistent(program, kStateKey, kStateKeyLength, state,
                                      CryptoStateTeardown);
    }
    TakeErrorQueue(state);
    if (cache != nullptr) *cache = state;
    return state;
}

void CryptoReport(zkProgram program, const char* format, ...) {
    char buffer[kReportSize];
    va_list arguments;
    va_start(arguments, format);
    int length = std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    if (length < 0) length = 0;
    // vsnprintf gives the length it would have written: a 9000-character text gives 9000, cut to
    // the 8191 characters the buffer holds; a formatting error gives an empty text.
    if (length >= kReportSize) length = kReportSize - 1;
    auto* text = static_cast<char*>(zkProgram_Allocate(program, static_cast<size_t>(length) + 1));
    // Out of memory: no new text is stored.
    if (text == nullptr) return;
    std::memcpy(text, buffer, static_cast<size_t>(length));
    text[length] = '\0';
    zkProgram_Register_Persistent(program, kErrorKey, kErrorKeyLength, text, FreeText);
}

void CryptoClearError(zkProgram program) {
    zkProgram_Register_Persistent(program, kErrorKey, kErrorKeyLength, nullptr, nullptr);
}

const char* CryptoLastError(zkProgram program) {
    return static_cast<const char*>(
        zkProgram_Lookup_Persistent(program, kErrorKey, kErrorKeyLength));
}

void CryptoCallFailed(zkProgram program, zkVariable result, const char* reason) {
    // The reason is passed as an argument, not as the format, so a '%' in it is printed as it is.
    CryptoReport(program, "%s", reason);
    zkVariable_SetValue_Integer(result, 0);
}

void CryptoReportUnsupported(zkProgram program, const char* name) {
    CryptoReport(program, "The OpenSSL library in use does not support %.200s", name);
}
