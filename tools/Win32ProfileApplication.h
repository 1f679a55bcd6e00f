// zkprof on the platform: creates and owns the file manager (no directories
// configured; only absolute paths are used), gives the system error texts and
// writes the report lines in large blocks: CR LF-terminated into the output
// file, or to the standard output.
#pragma once

#include "tools/ProfileApplication.h"
#include "tools/ReportOutput.h"

class Win32FileManager;

class Win32ProfileApplication : public ProfileApplication {
   public:
    Win32ProfileApplication(int argc, char** argv);
    ~Win32ProfileApplication() override;

    FileManager* GetFileManager() override;
    const char* SystemErrorText() override;
    void WriteLine(const String& line) override;
    void FlushLines() override;
    // Report lines waiting go out first, so that they keep their place before
    // the message.
    int ReportError(const String& message) override;
    bool SameFile(const char* first, const char* second) override;

   private:
    Win32FileManager* file_manager_;
    char system_error_text_[512];
    ReportOutput lines_;
};
