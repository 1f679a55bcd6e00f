// Win32AssemblerApplication: zkasm on its platform. It creates and owns the file manager the
// assembler reads and writes through, and answers the system's error texts.
#pragma once

#include "assembler/AssemblerApplication.h"

class Win32FileManager;

class Win32AssemblerApplication : public AssemblerApplication {
   public:
    Win32AssemblerApplication(int argc, char** argv);
    // Deletes the file manager before the base classes go.
    ~Win32AssemblerApplication() override;

    FileManager* GetFileManager() override;
    // The system's message for the last error, or "Unknown error %d".
    const char* SystemErrorText() override;
    bool SameFile(const char* first, const char* second) override;

   private:
    static constexpr int kErrorTextSize = 512;

    Win32FileManager* file_manager_;
    char error_text_[kErrorTextSize] = {};
};
