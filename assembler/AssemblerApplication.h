// AssemblerApplication: the zkasm program's command line and run: it reads one assembly text
// file and writes one compiled file. The platform subclass supplies the file manager and the
// system's error texts.
#pragma once

#include <cstdint>

#include "core/ConsoleApplication.h"
#include "core/String.h"

class AssemblerParser;

class AssemblerApplication : public ConsoleApplication {
   public:
    AssemblerApplication(int argc, char** argv);
    ~AssemblerApplication() override;

    int LongOptionTakesArgument(const char* name) override;
    int ShortOptionTakesArgument(char letter) override;
    int HandleShortOption(char letter, const char* value) override;
    int HandleLongOption(const char* name, const char* value) override;

    // The exit code: 0 when the compiled file was written (or after --help and --version),
    // 1 after any failure, which has been reported.
    virtual int Run();
    // 1 when exactly one input file follows the options; else 0, with the failure reported.
    virtual int ValidateArguments();
    // Writes "file:line: AE_code: message" and a line end to the error stream.
    virtual int ReportAssemblerError(int code, const char* file, int32_t line,
                                     const String& message);
    // Whether the output name `first` leads to the file `second` names (the platform compares
    // device and file numbers, a descriptor name as the program received it); false when either
    // cannot be examined.
    virtual bool SameFile(const char* first, const char* second);
    // Reports that the output is the input `input_path`.
    void ReportSameFile(const char* input_path);

   private:
    // Writes the parsed program as the output file (OutputFile); false after a reported failure.
    bool WriteOutput(AssemblerParser* parser);

    String output_path_;
    int32_t first_input_ = 0;
    bool done_ = false;
    unsigned char signature_[16] = {};
};
