// Win32ExternalLibrary: a builtin library loaded with the platform's LoadLibraryA. After loading,
// the library's register entry point ("zirk_register_library", else "ZirkRegisterLibrary") is
// called once with the host module, so that the library binds the host's functions.
#pragma once

#include "core/ExternalLibrary.h"
#include "platform/WinTypes.h"

class Win32ExternalLibrary : public ExternalLibrary {
   public:
    Win32ExternalLibrary(const char* name, int kind, HMODULE host_module);
    // Unloads the library when it was loaded.
    ~Win32ExternalLibrary() override;

    int Load(const char* file_name) override;
    void* GetSymbol(const char* name) override;
    // The system's text for the calling thread's last error, or "Unknown error %d".
    virtual const char* SystemErrorText();

    HMODULE HostModule() const { return host_module_; }

   private:
    HMODULE host_module_;
    HMODULE library_ = nullptr;
    char error_text_[512] = {};
};
