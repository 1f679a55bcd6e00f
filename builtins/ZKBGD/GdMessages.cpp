#include "builtins/ZKBGD/GdMessages.h"

#include <gd_errors.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "builtins/ZKBGD/GdState.h"

namespace {

constexpr int kMessageSize = 1024;

thread_local GdMessageScope* current_scope = nullptr;

std::mutex sink_lock;
bool sink_installed = false;
decltype(&::gdClearErrorMethod) clear_error_method = nullptr;

// libgd may be gone by the time this runs at process exit only if the host unloaded it first;
// the host keeps "GD" loaded while builtin libraries are.
struct SinkAtUnload {
    ~SinkAtUnload() {
        if (clear_error_method != nullptr) clear_error_method();
    }
} sink_at_unload;

void Sink(int priority, const char* format, va_list arguments) {
    if (priority > GD_WARNING || current_scope == nullptr) return;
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
    GdMessageScope* scope = current_scope;
    if (scope->first_[0] == '\0') {
        std::snprintf(scope->first_, GdMessageScope::kFirstSize, "%s", text);
    }
    if (scope->program_ != nullptr) GdReport(scope->program_, nullptr, "%s", text);
}

GdMessageScope::GdMessageScope(zkProgram program) : program_(program), outer_(current_scope) {
    first_[0] = '\0';
    current_scope = this;
}

GdMessageScope::~GdMessageScope() { current_scope = outer_; }

void GdInstallMessageSink(zkProgram program, GdState* state) {
    std::lock_guard<std::mutex> lock(sink_lock);
    if (sink_installed) return;
    decltype(&::gdSetErrorMethod) set_error_method = nullptr;
    if (!GdBind(program, state, &set_error_method, "gdSetErrorMethod", nullptr) ||
        !GdBind(program, state, &clear_error_method, "gdClearErrorMethod", nullptr)) {
        clear_error_method = nullptr;
        return;
    }
    set_error_method(Sink);
    sink_installed = true;
}
