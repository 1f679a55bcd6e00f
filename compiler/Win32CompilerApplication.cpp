/*
 * Builds the platform's file, library and call managers, and answers error-text and same-file
 * queries through the platform.
 */
#include "compiler/Win32CompilerApplication.h"

#include <cstdio>

#include "compiler/ExternalCallManager.h"
#include "core/win32/Win32ExternalLibraryManager.h"
#include "core/win32/Win32FileManager.h"
#include "platform/PathIdentity.h"
#include "platform/WinError.h"
#include "platform/WinLibrary.h"

Win32CompilerApplication::Win32CompilerApplication(int argc, char** argv)
    : CompilerApplication(argc, argv) {
    system_error_text_[0] = '\0';
    file_manager_ = new Win32FileManager(this);
    // The library manager gets the running program's own module handle, and the call manager is
    // built on it, so it comes second.
    library_manager_ = new Win32ExternalLibraryManager(GetModuleHandleA(nullptr));
    call_manager_ = new ExternalCallManager(library_manager_);
}

Win32CompilerApplication::~Win32CompilerApplication() {
    delete call_manager_;
    delete library_manager_;
    // The output file must go before its manager.
    DiscardOutputObjects();
    delete file_manager_;
}

FileManager* Win32CompilerApplication::GetFileManager() { return file_manager_; }

ExternalLibraryManager* Win32CompilerApplication::GetExternalLibraryManager() {
    return library_manager_;
}

ExternalCallManager* Win32CompilerApplication::GetExternalCallManager() { return call_manager_; }

// GetLastError is read first, so this must be called before other calls change the error. The text
// goes into a member buffer that each call overwrites; if FormatMessageA returns 0, a numbered
// fallback is written instead.
const char* Win32CompilerApplication::SystemErrorText() {
    DWORD code = GetLastError();
    DWORD length =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                       system_error_text_, sizeof(system_error_text_), nullptr);
    if (length == 0)
        snprintf(system_error_text_, sizeof(system_error_text_), "Unknown error %d",
                 static_cast<int>(code));
    return system_error_text_;
}

bool Win32CompilerApplication::SameFile(const char* first, const char* second) {
    return IsOutputTheInput(first, second);
}
