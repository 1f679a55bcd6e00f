#include "builtins/ZKBGD/GdMessages.h"

#include <dlfcn.h>
#include <gd_errors.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "builtins/ZKBGD/GdState.h"
#include "platform/ThreadWord.h"

namespace {

constexpr int kMessageSize = 1024;

// The innermost scope of the calling thread; a thread without a slot of its own has none, and
// its messages are not taken.
ThreadWord current_scope_word;

GdMessageScope* CurrentScope() {
    return reinterpret_cast<GdMessageScope*>(current_scope_word.Get());
}

// One copy of libgd set up: the handle of the library's own reference, where it is loaded, and
// what to call on it at unload.
struct SetUpLibrary {
    void* handle;
    void* base;
    decltype(&::gdClearErrorMethod) clear_error_method;
    decltype(&::gdFontCacheShutdown) font_cache_shutdown;
};

// Hosts load libgd once, or a few copies at most; copies beyond these go without the sink.
constexpr int kMaxLibraries = 8;

std::mutex libraries_lock;
SetUpLibrary libraries[kMaxLibraries];
int library_count = 0;

// Runs when this library is unloaded (or at process exit), while the references keep each libgd
// loaded.
struct LibrariesAtUnload {
    ~LibrariesAtUnload() {
        std::lock_guard<std::mutex> lock(libraries_lock);
        for (int i = library_count - 1; i >= 0; i--) {
            if (libraries[i].clear_error_method != nullptr) libraries[i].clear_error_method();
            if (libraries[i].font_cache_shutdown != nullptr) libraries[i].font_cache_shutdown();
            dlclose(libraries[i].handle);
        }
        library_count = 0;
    }
} libraries_at_unload;

void Sink(int priority, const char* format, va_list arguments) {
    if (priority > GD_WARNING || CurrentScope() == nullptr) return;
    char text[kMessageSize];
    std::vsnprintf(text, sizeof text, format, arguments);
    size_t length = std::strlen(text);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) {
        text[--length] = '\0';
    }
    GdTakeMessage(text);
}

}  // namespace

void GdTakeMessage(const char* text) {
    GdMessageScope* scope = CurrentScope();
    if (scope == nullptr) return;
    if (scope->first_[0] != '\0' || text[0] == '\0') return;
    std::snprintf(scope->first_, GdMessageScope::kFirstSize, "%s", text);
    if (scope->program_ != nullptr) GdReport(scope->program_, nullptr, "%s", text);
}

GdMessageScope::GdMessageScope(zkProgram program) : program_(program), outer_(CurrentScope()) {
    first_[0] = '\0';
    current_scope_word.Set(reinterpret_cast<std::uintptr_t>(this));
}

GdMessageScope::~GdMessageScope() {
    current_scope_word.Set(reinterpret_cast<std::uintptr_t>(outer_));
}

void GdSetUpLibrary(zkProgram program, GdState* state) {
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(state->gd.gdFree), &info) == 0 ||
        info.dli_fname == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(libraries_lock);
    for (int i = 0; i < library_count; i++) {
        if (libraries[i].base == info.dli_fbase) return;
    }
    if (library_count == kMaxLibraries) return;
    // The library's own reference: the host's may go when its program ends.
    void* handle = dlopen(info.dli_fname, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (handle == nullptr) return;
    SetUpLibrary& library = libraries[library_count++];
    library = {handle, info.dli_fbase, nullptr, nullptr};
    decltype(&::gdFontCacheSetup) font_cache_setup = nullptr;
    if (GdBind(program, state, &font_cache_setup, "gdFontCacheSetup", nullptr)) {
        font_cache_setup();
        GdBind(program, state, &library.font_cache_shutdown, "gdFontCacheShutdown", nullptr);
    }
    decltype(&::gdSetErrorMethod) set_error_method = nullptr;
    if (GdBind(program, state, &set_error_method, "gdSetErrorMethod", nullptr) &&
        GdBind(program, state, &library.clear_error_method, "gdClearErrorMethod", nullptr)) {
        set_error_method(Sink);
    }
}
