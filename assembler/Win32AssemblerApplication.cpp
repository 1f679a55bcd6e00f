// The platform half of zkasm: the file manager and the system error texts.
#include "assembler/Win32AssemblerApplication.h"

#include <cstdio>

#include "core/win32/Win32FileManager.h"
#include "platform/PathIdentity.h"
#include "platform/WinError.h"

Win32AssemblerApplication::Win32AssemblerApplication(int argc, char** argv)
    : AssemblerApplication(argc, argv), file_manager_(new Win32FileManager(this)) {}

Win32AssemblerApplication::~Win32AssemblerApplication() { delete file_manager_; }

FileManager* Win32AssemblerApplication::GetFileManager() { return file_manager_; }

const char* Win32AssemblerApplication::SystemErrorText() {
    // The code is read first, before any other call can replace the thread's last error.
    DWORD code = GetLastError();
    // FormatMessageA writes at most 512 bytes into the member buffer and returns the count
    // written, or 0 when the system has no text for this code.
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, 0, error_text_, sizeof error_text_, nullptr);
    if (length == 0) {
        std::snprintf(error_text_, sizeof error_text_, "Unknown error %d", static_cast<int>(code));
    }
    // The text lives in this object, so the next call overwrites what an earlier caller was given.
    return error_text_;
}

bool Win32AssemblerApplication::SameFile(const char* first, const char* second) {
    return IsOutputTheInput(first, second);
}
