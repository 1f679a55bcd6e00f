// zkcov on the platform: creates and owns the file manager (no directories
// configured; only absolute paths are used), finds the compiler zkc1 in the
// first PATH directory that holds it, takes the temporary directory from
// TMPDIR (else /tmp), starts the compiler with an argument vector (never
// through a shell) and writes the listing lines: CR LF-terminated into the
// output file, or to the standard output.
#pragma once

#include "core/String.h"
#include "platform/PathIdentity.h"
#include "tools/CodeCoverageApplication.h"
#include "tools/ReportOutput.h"

class Win32FileManager;

class Win32CodeCoverageApplication : public CodeCoverageApplication {
   public:
    Win32CodeCoverageApplication(int argc, char** argv);
    ~Win32CodeCoverageApplication() override;

    FileManager* GetFileManager() override;
    const char* SystemErrorText() override;
    const char* TemporaryDirectory() override;
    bool RunCompiler(const char* source, const char* output) override;
    bool ReportCompilerMissing() override;
    void WriteLine(const String& line) override;
    void WriteLine(const char* prefix, int32_t prefix_length, const char* text,
                   int32_t length) override;
    void FlushLines() override;
    // Listing lines waiting go out first, so that they keep their place before
    // the message.
    int ReportError(const String& message) override;
    // The first path is examined once while it stays the same text: when it
    // names no regular file, no input is examined at all.
    bool SameFile(const char* first, const char* second) override;

    // The first directory of PATH that holds the compiler, in a new block
    // (array new) owned by the caller, with its length; an empty text and 0
    // when none does.
    virtual char* FindCompilerDirectory(int* length);
    // True when |directory| (|length| bytes) holds an executable zkc1.
    virtual bool HasCompiler(const char* directory, int length);

   private:
    // "Unable to execute zkc1: " and the last error's text, with a line end.
    String StartFailureMessage();
    // Writes |message|, which tells why the compiler did not start.
    void ReportStartFailure(const String& message);

    Win32FileManager* file_manager_;
    String temporary_directory_;
    char system_error_text_[512];
    char* compiler_directory_;
    char* compiler_path_;  // null when the compiler was not found
    ReportOutput lines_;
    String missing_compiler_message_;
    String examined_path_;  // the first path SameFile examined last
    bool examined_regular_ = false;
    PathIdentity examined_identity_{};
};
