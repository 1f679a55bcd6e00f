#include "tools/ProfileApplication.h"

#include <cstdlib>
#include <memory>
#include <new>

#include "core/File.h"
#include "core/FileManager.h"
#include "platform/OutputFile.h"
#include "tools/LogBatch.h"
#include "tools/LogBatchReader.h"
#include "tools/LogRecord.h"
#include "tools/ProcessProfile.h"
#include "tools/ProfileFunctionKey.h"
#include "tools/ReportOutput.h"
#include "tools/ShortBytes.h"

namespace {

// What HandleBatch knows of a batch's process or name.
constexpr uint8_t kUnknown = 0;
constexpr uint8_t kPasses = 1;
constexpr uint8_t kFilteredOut = 2;

const char kUsage[] =
    "Usage: %s [options] logfile\n"
    "Options:\n"
    "  --help           Display this information\n"
    "  --version        Display version number and exit\n"
    "  -p <pid>         Include only log lines from the specified process_id\n"
    "  -f <filename>    Generate profile output only for compiled file <filename>\n"
    "                   (may repeat)\n"
    "  -o <output>      Write output to <output>\n"
    "  -M               Profile ZirkScript functions only\n"
    "  -B               Profile builtin functions only\n"
    "  -F               Output flat profile only (suppress call graph)\n"
    "  -G               Output call graph only (suppress flat profile)\n";

const char kVersion[] = "5.52";

bool IsScriptKind(int32_t kind) {
    return kind == LogRecord::kFunctionCall || kind == LogRecord::kFunctionReturn;
}

bool IsBuiltinKind(int32_t kind) {
    return kind == LogRecord::kExternalFunctionCall || kind == LogRecord::kExternalFunctionReturn;
}

// The identity of a function a batch names: its file (empty for a builtin)
// and its name.
class BatchFunctionKey : public ProfileFunctionKey {
   public:
    BatchFunctionKey(const String& file, const String& name) : file_(file), name_(name) {}
    const String& File() const override { return file_; }
    const String& Name() const override { return name_; }

   private:
    const String& file_;
    const String& name_;
};

bool SameText(const String& string, const char* text, int length) {
    return string.Length() == length && SameShortBytes(string.Text(), text, length);
}

}  // namespace

ProfileApplication::ProfileApplication(int argc, char** argv)
    : ConsoleApplication(argc, argv), processes_(1) {}

ProfileApplication::~ProfileApplication() { CloseOutput(); }

int ProfileApplication::LongOptionTakesArgument(const char* /*name*/) { return 0; }

int ProfileApplication::ShortOptionTakesArgument(char letter) {
    return letter == 'f' || letter == 'o' || letter == 'p';
}

int ProfileApplication::HandleShortOption(char letter, const char* value) {
    switch (letter) {
        case 'p':
            process_filter_ = std::strtod(value, nullptr);
            break;
        case 'f':
            file_filter_.Add(value);
            break;
        case 'o':
            output_path_ = value;
            break;
        case 'M':
            script_only_ = true;
            break;
        case 'B':
            builtins_only_ = true;
            break;
        case 'F':
            flat_only_ = true;
            break;
        case 'G':
            graph_only_ = true;
            break;
        default:
            // A misspelt word ("-version") would otherwise be read as letters, and a letter
            // that takes a value would take the rest of it as an output name.
            ReportError(String("Invalid option '-") + letter + "'");
            invalid_option_ = true;
            return 0;
    }
    return 1;
}

int ProfileApplication::HandleLongOption(const char* name, const char* /*value*/) {
    if (ProfileFunctionKey::CompareNoCase(name, "help") == 0) {
        WriteUsage(kUsage);
        finished_ = true;
    } else if (ProfileFunctionKey::CompareNoCase(name, "version") == 0) {
        WriteVersion(kVersion);
        finished_ = true;
    }
    return 1;
}

int ProfileApplication::ReportError(const String& message) {
    ConsoleApplication::ReportError(message);
    return 1;
}

bool ProfileApplication::CheckOptions() {
    if (script_only_ && builtins_only_) {
        ReportError("Only one of -M or -B may be specified");
        return false;
    }
    if (flat_only_ && graph_only_) {
        ReportError("Only one of -F or -G may be specified");
        return false;
    }
    return true;
}

bool ProfileApplication::SameFile(const char* /*first*/, const char* /*second*/) { return false; }

void ProfileApplication::CloseOutput() {
    delete output_file_;
    output_file_ = nullptr;
}

void ProfileApplication::NoteWriteFailure(const String& error) {
    if (write_failed_) return;
    write_failed_ = true;
    write_error_ = error;
}

int ProfileApplication::Run() {
    int first = ParseCommandLine();
    // The letter was named: the run ends with that alone, as in the other programs.
    if (invalid_option_) return 1;
    if (finished_) return 0;
    if (!CheckOptions()) return 1;
    if (first < 1 || ArgumentCount() != first + 1) {
        ReportError("Exactly one input logfile must be specified");
        return 1;
    }
    const char* log_path = Arguments()[first];
    // Reading the whole log before the output is opened would otherwise leave
    // nothing of a log that is also named as the output.
    if (output_path_ != nullptr && SameFile(output_path_, log_path)) {
        ReportError(String("Output file '") + output_path_ + "' is the input logfile");
        return 1;
    }
    if (ReadLog(log_path) != 0) return 1;
    return WriteReports();
}

int ProfileApplication::ReadLog(const char* path) {
    FileManager* files = GetFileManager();
    std::unique_ptr<File> file(files->Open(path, FileManager::kOpenRead));
    if (file == nullptr) {
        ReportError(String("Unable to open '") + path + "': " + files->Error());
        return 1;
    }
    // Only calls and returns are profiled.
    LogBatchReader reader(file.get(), LogRecord::kFunctionCall | LogRecord::kFunctionReturn |
                                          LogRecord::kExternalFunctionCall |
                                          LogRecord::kExternalFunctionReturn);
    reader.Start(LogBatchReader::DefaultWorkers());
    // Lines are counted in 64 bits: a log may hold more than 2^31 of them.
    int64_t line_base = 0;
    for (const LogBatch* batch = reader.NextWorkerBatch(); batch != nullptr;
         batch = reader.NextWorkerBatch()) {
        try {
            if (!HandleBatch(*batch, line_base)) return 1;
        } catch (const std::bad_alloc&) {
            // The workers have given back theirs (the reader is the new-handler)
            // and this batch still could not be taken in: it goes too, with
            // its tables, and this thread reads on alone from the line whose
            // record it was taking, which left no trace in the profiles.
            ReleaseBatchTables();
            reader.ReadOnAloneFromLine(batch_line_);
            line_base += batch_line_ - 1;
            break;
        }
        line_base += batch->LineCount();
    }
    // Without workers (there were none, or they ran out of memory) the rest is
    // read in order on this thread: each record goes straight into its
    // profile as its line is parsed, with nothing held per batch.
    ReleaseBatchTables();
    if (!reader.ReadInOrder(this, line_base)) return 1;
    if (reader.ReadFailed()) {
        ReportError(String("Unable to read '") + path + "': " + file->Error());
        return 1;
    }
    return 0;
}

int ProfileApplication::WriteReports() {
    if (output_path_ != nullptr) {
        output_target_ = std::make_unique<OutputFile>(output_path_);
        ReportLockWaits(*output_target_, output_path_);
        String message;
        output_file_ =
            ReportOutput::OpenFile(GetFileManager(), *output_target_, output_path_, message);
        if (output_file_ == nullptr) {
            ReportError(message);
            return 1;
        }
    }
    // A run that fails leaves no output file (an old one stays as it was).
    if (processes_.Count() == 0) {
        ReportError("Nothing to output");
        CloseOutput();
        output_target_.reset();
        return 1;
    }
    for (ProcessProfile* process = processes_.First(); process != nullptr;
         process = processes_.Next()) {
        process->ReportUnfinished();
        if (!graph_only_) process->PrintFlatProfile();
        if (!flat_only_) process->PrintCallGraph();
    }
    FlushLines();
    CloseOutput();
    if (!write_failed_ && output_target_ != nullptr && !output_target_->Commit()) {
        NoteWriteFailure(String(output_target_->Error().c_str()));
    }
    output_target_.reset();
    if (write_failed_) {
        ReportError(ReportOutput::FailureMessage(output_path_, write_error_));
        return 1;
    }
    return 0;
}

void ProfileApplication::ReleaseBatchTables() {
    std::vector<uint8_t>().swap(batch_process_states_);
    std::vector<ProcessProfile*>().swap(batch_processes_);
    std::vector<uint8_t>().swap(batch_name_states_);
    std::vector<BatchFunctions>().swap(batch_functions_);
}

bool ProfileApplication::HandleBatch(const LogBatch& batch, int64_t line_base) {
    const std::vector<LogBatch::Process>& processes = batch.Processes();
    const std::vector<LogBatch::Name>& names = batch.Names();
    batch_line_ = 1;
    batch_process_states_.assign(processes.size(), kUnknown);
    batch_processes_.assign(processes.size(), nullptr);
    batch_name_states_.assign(names.size(), kUnknown);
    // The functions found for each name, script and builtin kinds apart, in the
    // last few processes that used it.
    batch_functions_.assign(names.size() * 2, BatchFunctions{});
    for (const LogEvent& event : batch.Events()) {
        // Taking a record changes the profiles only once nothing is left to
        // allocate for it.
        batch_line_ = event.line;
        bool script = IsScriptKind(event.kind);
        if (script ? builtins_only_ : !IsBuiltinKind(event.kind) || script_only_) continue;
        uint8_t& process_state = batch_process_states_[event.process];
        if (process_state == kUnknown) {
            double number = processes[event.process].number;
            process_state =
                process_filter_ != 0 && number != process_filter_ ? kFilteredOut : kPasses;
        }
        if (process_state == kFilteredOut) continue;
        const LogBatch::Name& name = names[event.name];
        uint8_t& name_state = batch_name_states_[event.name];
        if (name_state == kUnknown) {
            batch_file_.Assign(batch.Bytes(name.compiled_file), name.compiled_file.length);
            name_state = file_filter_.Passes(batch_file_) ? kPasses : kFilteredOut;
        }
        if (name_state == kFilteredOut) continue;
        ProcessProfile*& process = batch_processes_[event.process];
        if (process == nullptr) {
            const LogBatch::Process& id = processes[event.process];
            batch_process_.Assign(batch.Bytes(id.text), id.text.length);
            process = ProcessFor(id.number, batch_process_);
        }
        BatchFunctions& known = batch_functions_[event.name * 2 + (script ? 1 : 0)];
        ProfileFunction* function = known.Find(process);
        if (function == nullptr) {
            batch_file_.Assign(script ? batch.Bytes(name.compiled_file) : "",
                               script ? name.compiled_file.length : 0);
            batch_name_.Assign(batch.Bytes(name.detail), name.detail.length);
            function = process->FindFunction(BatchFunctionKey(batch_file_, batch_name_));
            known.Remember(process, function);
        }
        if (!process->HandleCallOrReturn(function, event.kind, event.seconds, event.microseconds,
                                         line_base + event.line)) {
            return false;
        }
    }
    return true;
}

bool ProfileApplication::TakeRecord(const LogFile::ParsedLine& line, int64_t line_number) {
    // The filters apply in the order HandleBatch applies them, and a process
    // is made at its first record kept, so that the processes come in the
    // same order.
    bool script = IsScriptKind(line.kind);
    if (script ? builtins_only_ : !IsBuiltinKind(line.kind) || script_only_) return true;
    RecentProcess& recent = RecentProcessFor(line.process_id, line.process_id_length);
    if (!recent.passes) return true;
    if (!FilePasses(line.compiled_file, line.compiled_file_length)) return true;
    if (recent.profile == nullptr) recent.profile = ProcessFor(recent.number, recent.text);
    ProcessProfile* process = recent.profile;
    const char* file = script ? line.compiled_file : "";
    int file_length = script ? line.compiled_file_length : 0;
    const ShortBytesKey file_key = ShortBytesKey::Of(file, file_length);
    const ShortBytesKey name_key = ShortBytesKey::Of(line.detail, line.detail_length);
    // A return mostly names its function by the bytes its call did.
    ProfileFunction* function = process->OpenFunctionNamed(file_key, name_key);
    if (function == nullptr) {
        function = function_cache_.Find(process, file, file_key, line.detail, name_key);
    }
    if (function == nullptr) {
        String file_text(file, file_length);
        String name(line.detail, line.detail_length);
        function = process->FindFunction(BatchFunctionKey(file_text, name));
    }
    return process->HandleCallOrReturn(function, line.kind, line.seconds, line.microseconds,
                                       line_number, &file_key, &name_key);
}

ProfileApplication::RecentProcess& ProfileApplication::RecentProcessFor(const char* text,
                                                                        int length) {
    // A process mostly writes runs of records, and a log mostly interleaves
    // the records of a few.
    const ShortBytesKey key = ShortBytesKey::Of(text, length);
    auto same = [&](const RecentProcess& recent) {
        return recent.key == key && (key.Exact() || SameText(recent.text, text, length));
    };
    if (recent_last_ >= 0 && same(recent_processes_[recent_last_])) {
        return recent_processes_[recent_last_];
    }
    for (int i = 0; i < recent_count_; ++i) {
        if (same(recent_processes_[i])) {
            recent_last_ = i;
            return recent_processes_[i];
        }
    }
    if (recent_count_ < kRecentProcesses) {
        recent_last_ = recent_count_++;
    } else {
        recent_last_ = recent_next_;
        recent_next_ = (recent_next_ + 1) % kRecentProcesses;
    }
    RecentProcess& recent = recent_processes_[recent_last_];
    recent.key = key;
    recent.text.Assign(text, length);
    recent.number = LogFile::ProcessNumber(text, length);
    recent.passes = process_filter_ == 0 || recent.number == process_filter_;
    recent.profile = nullptr;
    return recent;
}

bool ProfileApplication::FilePasses(const char* file, int length) {
    if (file_filter_.Count() == 0) return true;
    if (!filtered_file_known_ || !SameText(filtered_file_, file, length)) {
        filtered_file_.Assign(file, length);
        filtered_file_passes_ = file_filter_.Passes(filtered_file_);
        filtered_file_known_ = true;
    }
    return filtered_file_passes_;
}

ProcessProfile* ProfileApplication::ProcessFor(double number, const String& text) {
    ProcessProfile* process = process_index_.Find(ProcessKey{number, &text});
    if (process == nullptr) {
        // A process is in both or in neither, whichever allocation fails.
        std::unique_ptr<ProcessProfile> made(new ProcessProfile(this, number, text));
        processes_.Insert(made.get(), ListPosition::kTail);
        try {
            process_index_.Insert(made.get());
        } catch (const std::bad_alloc&) {
            processes_.Remove(ListPosition::kTail);
            throw;
        }
        process = made.release();
    }
    return process;
}
