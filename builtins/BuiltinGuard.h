// GuardBuiltin: runs a builtin's body so that no C++ exception leaves the builtin. A failed
// allocation or a text grown past what a value holds ends the call as a failure instead: the
// library's `failed` receives a short reason and sets the result and its last error.
#pragma once

#include <new>
#include <stdexcept>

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
