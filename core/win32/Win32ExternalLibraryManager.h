// Win32ExternalLibraryManager: creates Win32ExternalLibrary objects bound to one host module and
// serialises Get, so that threads of an embedding host never load a library twice.
#pragma once

#include "core/ExternalLibraryManager.h"
#include "platform/WinSystem.h"
#include "platform/WinTypes.h"

class Win32ExternalLibraryManager : public ExternalLibraryManager {
   public:
    // Without a host module, libraries receive the program's own module.
    explicit Win32ExternalLibraryManager(HMODULE host_module = nullptr);
    ~Win32ExternalLibraryManager() override;

    ExternalLibrary* Get(const char* name, int kind) override;
    ExternalLibrary* CreateLibrary(const char* name, int kind) override;

    HMODULE HostModule() const { return host_module_; }

   private:
    HMODULE host_module_;
    CRITICAL_SECTION section_;
};
