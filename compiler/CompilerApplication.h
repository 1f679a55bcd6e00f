// The zkc1 program: its options, the warning and pedantic switches, the
// engine-version limits, one compilation run and the diagnostic line format.
// A platform subclass creates and owns the managers it hands out.
#pragma once

#include <memory>
#include <string>
#include <unordered_set>

#include "core/ConsoleApplication.h"
#include "core/String.h"

class ExternalCallManager;
class File;
class FileOutput;
class OutputFile;

class CompilerApplication : public ConsoleApplication {
   public:
    static constexpr const char* kVersionText = "5.52";
    static constexpr int kWarningCount = 100;
    // Warning flag bits.
    static constexpr int kSuppressed = 1;
    static constexpr int kAbort = 2;
    // Pedantic bits.
    static constexpr int kPedanticScope = 1;
    static constexpr int kPedanticLock = 2;
    static constexpr int kPedanticCapture = 4;
    static constexpr int kPedanticAsync = 8;
    // Bytes of the output file's write buffer.
    static constexpr int kOutputBufferSize = 64 * 1024;

    CompilerApplication(int argc, char** argv);
    ~CompilerApplication() override;

    int LongOptionTakesArgument(const char* name) override;
    int ShortOptionTakesArgument(char letter) override;
    int HandleShortOption(char letter, const char* value) override;
    int HandleLongOption(const char* name, const char* value) override;

    virtual ExternalCallManager* GetExternalCallManager() = 0;
    // Compiles the sources of the command line; the process exit code.
    virtual int Run();
    virtual int ValidateArguments();
    virtual int OpenOutput();
    virtual bool IsDefined(const char* token, int length);
    // Writes a diagnostic line; 0 when it counts as an error.
    virtual int Diagnostic(int code, const char* file, int line, const std::string& message);
    virtual bool IsDiagnosticEnabled(int code);
    virtual int SetWarningFlags(const char* list, int mask, int set);
    virtual int SetPedanticFlags(const char* list, int error);
    virtual int PedanticWarnings() { return pedantic_warnings_; }
    virtual int PedanticErrors() { return pedantic_errors_; }

    // Whether the output name `first` leads to the existing file `second`
    // names (a descriptor name as the program received it); the platform
    // subclass knows how to tell.
    virtual bool SameFile(const char* first, const char* second);
    // Whether `path` leads to the file the output goes to (an included file, say), once the
    // output is prepared.
    bool IsOutputFile(const char* path);

    // Writes diagnostic text (the include chain) unchanged to standard error.
    void WriteDiagnosticText(const std::string& text);

    double TargetEngineVersion() const { return target_engine_version_; }
    int ObfuscationBytes() const { return obfuscation_bytes_; }
    int WarningFlags(int number) const { return warning_flags_[number]; }
    int DefaultOutputLevel() const { return default_output_level_; }
    int DefaultAccess() const { return default_access_; }

   protected:
    int Report(const std::string& message);
    // Undoes the output after a failure: the old file stays as it was (OutputFile).
    void DiscardOutput();
    // Deletes the output stream and file objects (closing the file).
    void DiscardOutputObjects();
    // Closes the output after a successful run and puts it under its name; false when a write
    // failed.
    bool FinishOutput();

    const char* output_name_ = "output.zka";
    File* output_file_ = nullptr;
    FileOutput* output_stream_ = nullptr;
    // How the output file is written under its name; set by OpenOutput.
    std::unique_ptr<OutputFile> output_target_;
    int first_input_;
    int done_ = 0;
    std::unordered_set<std::string> defined_tokens_;
    double maximum_engine_version_;
    double target_engine_version_;
    int obfuscation_bytes_ = 0;
    int doxygen_ = 0;
    int line_list_ = 0;
    int default_output_level_ = -1;
    int default_access_ = -1;
    int pedantic_warnings_ = 0;
    int pedantic_errors_ = 0;
    unsigned char warning_flags_[kWarningCount];
};
