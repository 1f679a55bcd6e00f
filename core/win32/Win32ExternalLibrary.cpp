/*
 * Loads a library with LoadLibraryA, calls its optional register entry point with the host module,
 * looks up symbols with GetProcAddress, and frees the library on destruction. Failures leave a
 * message in error_.
 */
#include "core/win32/Win32ExternalLibrary.h"

#include <cstdio>
#include <new>

#include "core/BuiltinFunctionTable.h"
#include "platform/WinError.h"
#include "platform/WinLibrary.h"

Win32ExternalLibrary::Win32ExternalLibrary(const char* name, int kind, HMODULE host_module)
    : ExternalLibrary(name, kind), host_module_(host_module) {}

Win32ExternalLibrary::~Win32ExternalLibrary() {
    if (library_ != nullptr) FreeLibrary(library_);
}

const char* Win32ExternalLibrary::SystemErrorText() {
    // The error code is read first, before any other call can replace it; when FormatMessageA
    // finds no text, the numeric fallback is written to the same buffer.
    DWORD code = GetLastError();
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, 0, error_text_, sizeof error_text_, nullptr);
    if (length == 0) {
        std::snprintf(error_text_, sizeof error_text_, "Unknown error %d", static_cast<int>(code));
    }
    return error_text_;
}

int Win32ExternalLibrary::Load(const char* file_name) {
    library_ = LoadLibraryA(file_name);
    if (library_ == nullptr) {
        // A library the address space has no room for is memory the program cannot have.
        if (GetLastError() == ERROR_NOT_ENOUGH_MEMORY) throw std::bad_alloc();
        error_.Assign(SystemErrorText());
        return 0;
    }
    // A library that exports neither entry point still loads and returns 1; the snake-case name
    // wins when both exist.
    FARPROC entry = GetProcAddress(library_, "zirk_register_library");
    if (entry == nullptr) entry = GetProcAddress(library_, "ZirkRegisterLibrary");
    if (entry != nullptr) {
        reinterpret_cast<LibraryRegisterEntryPoint>(entry)(host_module_);
    }
    return 1;
}

void* Win32ExternalLibrary::GetSymbol(const char* name) {
    FARPROC address = GetProcAddress(library_, name);
    if (address == nullptr) {
        error_.Assign("Unknown symbol '");
        error_ += name;
        error_ += "': ";
        error_ += SystemErrorText();
        return nullptr;
    }
    return reinterpret_cast<void*>(address);
}
