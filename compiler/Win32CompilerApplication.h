// zkc1 on the platform: creates and owns the file manager, the library
// manager (for the program's own module) and the call manager, and destroys
// them in the order call manager, library manager, file manager, because
// destroying a cached call may call into its library.
#pragma once

#include "compiler/CompilerApplication.h"

class ExternalCallManager;
class Win32ExternalLibraryManager;
class Win32FileManager;

class Win32CompilerApplication : public CompilerApplication {
   public:
    Win32CompilerApplication(int argc, char** argv);
    ~Win32CompilerApplication() override;

    FileManager* GetFileManager() override;
    ExternalLibraryManager* GetExternalLibraryManager() override;
    const char* SystemErrorText() override;
    ExternalCallManager* GetExternalCallManager() override;
    bool SameFile(const char* first, const char* second) override;

   private:
    Win32FileManager* file_manager_;
    Win32ExternalLibraryManager* library_manager_;
    ExternalCallManager* call_manager_;
    char system_error_text_[512];
};
