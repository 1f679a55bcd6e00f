// ProfileApplication: the zkprof program. It reads one engine log, keeps the
// call and return records that pass its filters, builds one ProcessProfile
// per process id, and prints for each process, in the order first seen, a
// flat profile and a call graph. Nothing is written when the log holds a
// return that matches no call. The platform subclass supplies the file
// manager, the system error texts and the output lines.
#pragma once

#include "core/ConsoleApplication.h"
#include "core/List.h"
#include "tools/NameFilterTree.h"
#include "tools/ProfileFunctionCache.h"
#include "tools/ProfileTrees.h"

class File;
class ProcessProfile;
struct LogRecord;

class ProfileApplication : public ConsoleApplication {
   public:
    ProfileApplication(int argc, char** argv);
    ~ProfileApplication() override;

    int LongOptionTakesArgument(const char* name) override;
    int ShortOptionTakesArgument(char letter) override;
    int HandleShortOption(char letter, const char* value) override;
    int HandleLongOption(const char* name, const char* value) override;
    // Reports like the console does, and returns 1.
    int ReportError(const String& message) override;

    // The program: 0 after the reports were written (or after --help and
    // --version), 1 after any failure.
    virtual int Run();
    // Takes one record of the log. False stops reading; the error was reported.
    virtual bool HandleRecord(const LogRecord* record);
    // Writes one report line to the output file or to the standard output.
    virtual void WriteLine(const String& line) = 0;
    // Hands report lines still waiting to their destination; a failure is
    // noted through NoteWriteFailure.
    virtual void FlushLines() {}
    // False, with the failure reported, for options that exclude each other.
    virtual bool CheckOptions();
    // True when both paths name one existing regular file.
    virtual bool SameFile(const char* first, const char* second);

    // The functions the processes found lately, shared by all of them.
    ProfileFunctionCache& FunctionCache() { return function_cache_; }

   protected:
    // Deletes the output file; the platform subclass calls it before deleting
    // the file manager.
    void CloseOutput();
    // Notes that writing a report line failed.
    void NoteWriteFailure(const String& error);

    File* output_file_ = nullptr;

   private:
    int ReadLog(const char* path);
    int WriteReports();

    bool finished_ = false;
    bool builtins_only_ = false;
    bool script_only_ = false;
    bool flat_only_ = false;
    bool graph_only_ = false;
    double process_filter_ = 0;
    const char* output_path_ = nullptr;
    NameFilterTree file_filter_;
    List<ProcessProfile> processes_;
    ProcessProfileIndex process_index_;
    ProcessProfile* last_process_ = nullptr;  // the process of the last record handled
    ProfileFunctionCache function_cache_;
    bool write_failed_ = false;
    String write_error_;
};
