/*
 * Keeps one logging context per program in the host's persistent store. Create copies the ident
 * into program memory before registering the context. Destroy, called through the registration,
 * closes a source still open and frees both blocks.
 */
#include "builtins/ZKBLogging/Win32LoggingContext.h"

#include <cstring>
#include <new>

#include "platform/WinEventLog.h"

namespace {

constexpr char kContextKey[] = "Win32LoggingContext";

}  // namespace

Win32LoggingContext* Win32LoggingContext::Find(zkProgram program) {
    // The key length leaves out the terminating NUL, as the registration in Create does.
    return static_cast<Win32LoggingContext*>(
        zkProgram_Lookup_Persistent(program, kContextKey, sizeof kContextKey - 1));
}

Win32LoggingContext* Win32LoggingContext::Create(zkProgram program, HANDLE source,
                                                 const char* ident, int ident_length,
                                                 uint32_t options, uint32_t facility) {
    void* memory = zkProgram_Allocate(program, sizeof(Win32LoggingContext));
    auto* copy = static_cast<char*>(zkProgram_Allocate(program, ident_length + 1u));
    // When either allocation fails, both blocks are freed and nothing is registered.
    if (memory == nullptr || copy == nullptr) {
        zkProgram_Free(program, memory);
        zkProgram_Free(program, copy);
        return nullptr;
    }
    std::memcpy(copy, ident, static_cast<size_t>(ident_length));
    // The caller's ident need not be NUL-terminated; the copy adds the terminator.
    copy[ident_length] = '\0';
    auto* context =
        new (memory) Win32LoggingContext{source, copy, options, facility, kAllPriorities};
    zkProgram_Register_Persistent(program, kContextKey, sizeof kContextKey - 1, context, Destroy);
    return context;
}

void Win32LoggingContext::Destroy(zkProgram program, void* value) {
    auto* context = static_cast<Win32LoggingContext*>(value);
    // A context already closed holds INVALID_HANDLE_VALUE, so its source is not deregistered a
    // second time.
    if (context->IsOpen()) context->Close();
    zkProgram_Free(program, context->ident);
    zkProgram_Free(program, context);
}

void Win32LoggingContext::Close() {
    DeregisterEventSource(source);
    // IsOpen reports false from here on.
    source = INVALID_HANDLE_VALUE;
}
