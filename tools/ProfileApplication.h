// ProfileApplication: the zkprof program. It reads one engine log, keeps the
// call and return records that pass its filters, builds one ProcessProfile
// per process id, and prints for each process, in the order first seen, a
// flat profile and a call graph. Nothing is written when the log holds a
// return that matches no call. The platform subclass supplies the file
// manager, the system error texts and the output lines.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/ConsoleApplication.h"
#include "core/List.h"
#include "tools/LogBatchReader.h"
#include "tools/NameFilterTree.h"
#include "tools/ProfileFunctionCache.h"
#include "tools/ProfileTrees.h"
#include "tools/ShortBytes.h"

class File;
class LogBatch;
class OutputFile;
class ProcessProfile;
class ProfileFunction;

class ProfileApplication : public ConsoleApplication, public LogRecordSink {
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
    // Takes the records of one batch of the log, whose first line is line
    // |line_base| + 1. False stops reading; the error was reported.
    bool HandleBatch(const LogBatch& batch, int64_t line_base);
    // Gives back the blocks HandleBatch keeps from one batch to the next.
    void ReleaseBatchTables();
    // Takes one record of a log read in order, as HandleBatch takes the
    // events of a batch. False stops reading; the error was reported.
    bool TakeRecord(const LogFile::ParsedLine& line, int64_t line_number) override;
    // Writes one report line to the output file or to the standard output.
    virtual void WriteLine(const String& line) = 0;
    // Hands report lines still waiting to their destination; a failure is
    // noted through NoteWriteFailure.
    virtual void FlushLines() {}
    // False, with the failure reported, for options that exclude each other.
    virtual bool CheckOptions();
    // True when the output name |first| leads to the existing regular file
    // |second| names (a descriptor name as the program received it).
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
    // How the -o file is written under its name; set while it is open.
    std::unique_ptr<OutputFile> output_target_;
    // The profile of a process, made when first asked for.
    ProcessProfile* ProcessFor(double number, const String& text);
    // A process TakeRecord met lately, by the exact bytes of its id.
    struct RecentProcess {
        ShortBytesKey key;
        String text;
        double number = 0;
        bool passes = false;                // -p keeps its records
        ProcessProfile* profile = nullptr;  // found at its first record kept
    };
    // The entry of the process id of these bytes, made in place of the
    // oldest when none of the recent ones has them.
    RecentProcess& RecentProcessFor(const char* text, int length);
    // True when -f keeps the records of the compiled file of these bytes.
    bool FilePasses(const char* file, int length);

    bool finished_ = false;
    bool invalid_option_ = false;  // a letter that is no option was refused
    bool builtins_only_ = false;
    bool script_only_ = false;
    bool flat_only_ = false;
    bool graph_only_ = false;
    double process_filter_ = 0;
    const char* output_path_ = nullptr;
    NameFilterTree file_filter_;
    List<ProcessProfile> processes_;
    ProcessProfileIndex process_index_;
    // What HandleBatch learnt of the batch's processes and names, by index,
    // each found at the first record that needs it; kept for their blocks.
    std::vector<uint8_t> batch_process_states_;
    std::vector<ProcessProfile*> batch_processes_;
    std::vector<uint8_t> batch_name_states_;
    struct BatchFunctions {
        // More than the processes a log mostly interleaves (five and more
        // servers' processes): fewer would drop each other in turn.
        static constexpr int kKept = 8;
        ProcessProfile* processes[kKept] = {};
        ProfileFunction* functions[kKept] = {};
        int next = 0;  // the entry replaced next

        ProfileFunction* Find(const ProcessProfile* process) const {
            for (int i = 0; i < kKept; ++i) {
                if (processes[i] == process) return functions[i];
            }
            return nullptr;
        }
        void Remember(ProcessProfile* process, ProfileFunction* function) {
            processes[next] = process;
            functions[next] = function;
            next = (next + 1) % kKept;
        }
    };
    std::vector<BatchFunctions> batch_functions_;
    // The line of the batch whose record HandleBatch takes (1 for its first):
    // where reading goes on alone when it runs out of memory there.
    int32_t batch_line_ = 1;
    // A text of the batch as a String, for the lookups that take one; kept
    // for their blocks.
    String batch_file_;
    String batch_name_;
    String batch_process_;
    // More than the processes a log mostly interleaves; a log of more
    // processes still finds theirs through process_index_.
    static constexpr int kRecentProcesses = 8;
    RecentProcess recent_processes_[kRecentProcesses];
    int recent_count_ = 0;
    int recent_last_ = -1;  // the entry of the previous record
    int recent_next_ = 0;   // the entry replaced next once all are used
    // The compiled file -f was last asked about, and its answer.
    String filtered_file_;
    bool filtered_file_known_ = false;
    bool filtered_file_passes_ = false;
    ProfileFunctionCache function_cache_;
    bool write_failed_ = false;
    String write_error_;
};
