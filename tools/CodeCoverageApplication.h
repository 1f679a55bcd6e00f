// CodeCoverageApplication: the zkcov program. It counts the trace records of
// one engine log per source file and line, asks the compiler (zkc1 -L) which
// lines of each source carry code, and writes an annotated listing of every
// source, in byte order of the names. The platform subclass finds and starts
// the compiler and supplies the temporary directory, the system error texts
// and the output lines.
#pragma once

#include <memory>

#include "core/ConsoleApplication.h"
#include "tools/CoverageTrees.h"
#include "tools/NameFilterTree.h"

class File;
class OutputFile;
struct LogRecord;

class CodeCoverageApplication : public ConsoleApplication {
   public:
    CodeCoverageApplication(int argc, char** argv);
    ~CodeCoverageApplication() override;

    int LongOptionTakesArgument(const char* name) override;
    int ShortOptionTakesArgument(char letter) override;
    int HandleShortOption(char letter, const char* value) override;
    int HandleLongOption(const char* name, const char* value) override;
    // Reports like the console does, and returns 1.
    int ReportError(const String& message) override;

    // The program: 0 after the listings were written (or after --help and
    // --version), 1 after any failure.
    virtual int Run();
    // Counts one trace record. False stops reading; the error was reported.
    virtual bool HandleRecord(const LogRecord* record);
    // Fills |lines| with the code lines of the source |name| as the compiler
    // reports them. False when they could not be determined.
    virtual bool FindCodeLines(const String& name, CodeLineTree& lines);
    // The directory for temporary files, without a trailing separator.
    virtual const char* TemporaryDirectory() = 0;
    // Runs the compiler to write the code lines of |source| into |output|.
    // True only when it ran and ended with exit code 0.
    virtual bool RunCompiler(const char* source, const char* output) = 0;
    // When the compiler is known not to start, reports why (as a failed start
    // does) and returns true: no temporary file is made for it.
    virtual bool ReportCompilerMissing() { return false; }
    // Writes one listing line to the output file or to the standard output.
    virtual void WriteLine(const String& line) = 0;
    // Writes one report line made of the |prefix_length| bytes of |prefix|
    // and the |length| bytes of |text|, as WriteLine of the two joined does;
    // the platform subclass writes the two parts as they are, so a long
    // source line is not copied.
    virtual void WriteLine(const char* prefix, int32_t prefix_length, const char* text,
                           int32_t length);
    // Hands listing lines still waiting to their destination; a failure is
    // noted through NoteWriteFailure.
    virtual void FlushLines() {}
    // True when the output name |first| leads to the existing regular file
    // |second| names (a descriptor name as the program received it). The check of the
    // output against the inputs calls it with the output as |first| for every
    // input in turn.
    virtual bool SameFile(const char* first, const char* second);

   protected:
    // Deletes the sources and the output file; the platform subclass calls it
    // before deleting the file manager.
    void CloseFiles();
    // Notes that writing a listing line failed.
    void NoteWriteFailure(const String& error);

    File* output_file_ = nullptr;

   private:
    // The path a source named |name| in the log is opened and compiled by.
    String SourcePath(const String& name);
    int ReadLog(const char* path);
    int WriteListings();

    // How the -o file is written under its name; set while it is open.
    std::unique_ptr<OutputFile> output_target_;

    bool finished_ = false;
    bool invalid_option_ = false;  // a letter that is no option was refused
    double process_filter_ = 0;
    String source_directory_;
    const char* output_path_ = nullptr;
    NameFilterTree source_filter_;
    CodeCoverageFileSet sources_;
    bool write_failed_ = false;
    String write_error_;
};
