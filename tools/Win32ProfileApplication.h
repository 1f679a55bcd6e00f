// zkprof on the platform: creates and owns the file manager (no directories
// configured; only absolute paths are used), gives the system error texts and
// writes the report lines: CR LF-terminated into the output file, or to the
// standard output.
#pragma once

#include "tools/ProfileApplication.h"

class Win32FileManager;

class Win32ProfileApplication : public ProfileApplication {
 public:
  Win32ProfileApplication(int argc, char** argv);
  ~Win32ProfileApplication() override;

  FileManager* GetFileManager() override;
  const char* SystemErrorText() override;
  void WriteLine(const String& line) override;
  bool SameFile(const char* first, const char* second) override;

 private:
  Win32FileManager* file_manager_;
  char system_error_text_[512];
};
