#include "tools/ProfileApplication.h"

#include <cstdlib>

#include "core/File.h"
#include "core/FileManager.h"
#include "tools/LogFile.h"
#include "tools/ProcessProfile.h"
#include "tools/ProfileFunctionKey.h"
#include "tools/ReportOutput.h"
#include "tools/ShortBytes.h"

namespace {

// Large reads: a log may hold gigabytes.
constexpr int32_t kLogBufferSize = 256 * 1024;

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
            break;  // other letters are accepted and ignored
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
    LogFile log(GetFileManager(), kLogBufferSize);
    if (!log.Open(path)) {
        ReportError(String("Unable to open '") + path + "': " + log.LastError());
        return 1;
    }
    // Only calls and returns are profiled.
    log.SetKinds(LogRecord::kFunctionCall | LogRecord::kFunctionReturn |
                 LogRecord::kExternalFunctionCall | LogRecord::kExternalFunctionReturn);
    for (LogRecord* record = log.NextRecord(); record != nullptr; record = log.NextRecord()) {
        if (!HandleRecord(record)) return 1;
    }
    if (log.ReadFailed()) {
        ReportError(String("Unable to read '") + path + "': " + log.LastError());
        return 1;
    }
    return 0;
}

int ProfileApplication::WriteReports() {
    if (output_path_ != nullptr) {
        FileManager* files = GetFileManager();
        output_file_ =
            files->Open(output_path_, FileManager::kOpenWrite | FileManager::kOpenCreate |
                                          FileManager::kOpenTruncate);
        if (output_file_ == nullptr) {
            ReportError(String("Unable to open '") + output_path_ + "': " + files->Error());
            return 1;
        }
    }
    if (processes_.Count() == 0) {
        ReportError("Nothing to output");
        CloseOutput();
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
    if (write_failed_) {
        ReportError(ReportOutput::FailureMessage(output_path_, write_error_));
        return 1;
    }
    return 0;
}

bool ProfileApplication::HandleRecord(const LogRecord* record) {
    if (process_filter_ != 0 && record->process_id != process_filter_) return true;
    int32_t kind = record->kind;
    if (IsScriptKind(kind)) {
        if (builtins_only_) return true;
    } else if (IsBuiltinKind(kind)) {
        if (script_only_) return true;
    } else {
        return true;
    }
    if (!file_filter_.Passes(record->compiled_file)) return true;
    // Records of one process come in runs: the same id text is the same
    // process as before.
    ProcessProfile* process = last_process_;
    const String& id = record->process_id_text;
    if (process == nullptr || process->ProcessIdText().Length() != id.Length() ||
        !SameShortBytes(process->ProcessIdText().Text(), id.Text(), id.Length())) {
        process = process_index_.Find(ProcessKey{record->process_id, &id});
        if (process == nullptr) {
            process = new ProcessProfile(this, record->process_id, id);
            processes_.Insert(process, ListPosition::kTail);
            process_index_.Insert(process);
        }
        last_process_ = process;
    }
    return process->HandleRecord(record);
}
