// GuardBuiltin: runs a builtin's body so that no C++ exception leaves the builtin. A failed
// allocation or a text grown past what a value holds ends the call as a failure instead: the
// library's `failed` receives a short reason and sets the result and its last error.
#pragma once

#include <new>
#include <stdexcept>

#include "hostbinding/HostInterface.h"

template <typename Body, typename Failed>
void GuardBuiltin(Body&& body, Failed&& failed) noexcept {
    const char* reason;
    try {
        body();
        return;
    } catch (const std::bad_alloc&) {
        reason = "Out of memory";
    } catch (const std::length_error&) {
        reason = "Result too long for a value";
    } catch (...) {
        reason = "Internal error";
    }
    // Reporting may need memory too; when even that fails, the result stays as it was.
    try {
        failed(reason);
    } catch (...) {
    }
}

// Defines the builtin `name` as `body`, a function with the builtin's parameters, run under
// GuardBuiltin; `failed` (program, result, reason) ends a call that threw.
#define ZIRK_GUARDED_BUILTIN(name, body, failed)                                               \
    void name(zkProgram program, zkVariableHash parameters, zkVariable result, void** cache) { \
        GuardBuiltin([&] { body(program, parameters, result, cache); },                        \
                     [&](const char* reason) { failed(program, result, reason); });            \
    }

// Defines the builtin `name` with the body that follows, run under GuardBuiltin; the body sees
// `program`, `parameters`, `result` and `cache`. A ZIRK_EXPORT in front exports the builtin.
//   ZIRK_GUARDED_ENTRY(bi_len, FailWithZero) { ... }
#define ZIRK_GUARDED_ENTRY(name, failed)                                    \
    void name(zkProgram, zkVariableHash, zkVariable, void**);               \
    static void name##_Body(zkProgram, zkVariableHash, zkVariable, void**); \
    ZIRK_GUARDED_BUILTIN(name, name##_Body, failed)                         \
    static void name##_Body([[maybe_unused]] zkProgram program,             \
                            [[maybe_unused]] zkVariableHash parameters,     \
                            [[maybe_unused]] zkVariable result, [[maybe_unused]] void** cache)

// The failure results of libraries that keep no last error: 0, or "" where rows give texts.
inline void FailWithZero(zkProgram, zkVariable result, const char*) {
    zkVariable_SetValue_Integer(result, 0);
}
inline void FailWithEmptyText(zkProgram, zkVariable result, const char*) {
    zkVariable_SetValue(result, "", 0);
}

// zkProgram_Allocate for code that runs under GuardBuiltin: a block of `size` bytes, or
// std::bad_alloc, which ends the call as a failure, when the host has no memory for it.
inline void* AllocateOrThrow(zkProgram program, size_t size) {
    void* block = zkProgram_Allocate(program, size);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}
