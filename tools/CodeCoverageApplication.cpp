/*
 * Runs the coverage program: it parses the options, reads one log's trace records into hit counts
 * per source and line, and writes an annotated listing of each source. The options set a process
 * filter, source-name filters, a base directory and an output path, and Run requires exactly one
 * remaining argument. ReadLog passes each trace record to HandleRecord, which opens a source the
 * first time its name is seen and keeps it in sources_. After reading, the output path is checked
 * against the log and every source. WriteListings then lists and deletes the sources in name
 * order, and commits the output only when everything succeeded.
 */
#include "tools/CodeCoverageApplication.h"

#include <cstdlib>
#include <new>

#include "core/File.h"
#include "core/FileManager.h"
#include "platform/OutputFile.h"
#include "platform/SignalCleanup.h"
#include "tools/CodeCoverageFile.h"
#include "tools/LogFile.h"
#include "tools/ProfileFunctionKey.h"
#include "tools/ReportOutput.h"

namespace {

// This is the buffer size for the log reader, every source reader and the compiler's output
// reader.
constexpr int32_t kBufferSize = 8192;

const char kUsage[] =
    "Usage: %s [options] logfile\n"
    "Options:\n"
    "  --help           Display this information\n"
    "  --version        Display version number and exit\n"
    "  -p <pid>         Include only log lines from the specified process_id\n"
    "  -b <directory>   Search for source files relative to <directory>\n"
    "  -f <filename>    Generate coverage output only for source file <filename>\n"
    "                   (may repeat)\n"
    "  -o <output>      Write coverage to <output>\n";

const char kVersion[] = "5.52";

}  // namespace

CodeCoverageApplication::CodeCoverageApplication(int argc, char** argv)
    : ConsoleApplication(argc, argv) {}

// CloseFiles nulls output_file_ and empties the set, so running it here after WriteListings
// deletes nothing twice.
CodeCoverageApplication::~CodeCoverageApplication() { CloseFiles(); }

// --help and --version are plain flags; no long option takes a value.
int CodeCoverageApplication::LongOptionTakesArgument(const char* /*name*/) { return 0; }

int CodeCoverageApplication::ShortOptionTakesArgument(char letter) {
    return letter == 'b' || letter == 'f' || letter == 'o' || letter == 'p';
}

int CodeCoverageApplication::HandleShortOption(char letter, const char* value) {
    switch (letter) {
        case 'p':
            // strtod gives 0 for text that is not a number, and HandleRecord treats 0 as no
            // filter, so "-p abc" filters nothing.
            process_filter_ = std::strtod(value, nullptr);
            break;
        case 'b':
            source_directory_.Assign(value);
            break;
        case 'f':
            // -f may repeat; each name widens the set of sources that pass.
            source_filter_.Add(value);
            break;
        case 'o':
            // The argv pointer itself is kept, not a copy of the text.
            output_path_ = value;
            break;
        default:
            // A misspelt word ("-version") would otherwise be read as letters, and a letter
            // that takes a value would take the rest of it as an output name.
            ReportError(String("Invalid option '-") + letter + "'");
            // Run checks this flag first and returns 1 before anything is read.
            invalid_option_ = true;
            return 0;
    }
    return 1;
}

int CodeCoverageApplication::HandleLongOption(const char* name, const char* /*value*/) {
    // The names are matched without regard to case; any other long name changes nothing here.
    if (ProfileFunctionKey::CompareNoCase(name, "help") == 0) {
        WriteUsage(kUsage);
        finished_ = true;
    } else if (ProfileFunctionKey::CompareNoCase(name, "version") == 0) {
        WriteVersion(kVersion);
        finished_ = true;
    }
    return 1;
}

int CodeCoverageApplication::ReportError(const String& message) {
    // Callers can return this result directly as their exit code.
    ConsoleApplication::ReportError(message);
    return 1;
}

void CodeCoverageApplication::WriteLine(const char* prefix, int32_t prefix_length, const char* text,
                                        int32_t length) {
    String line(prefix, prefix_length);
    line.Append(text, length);
    WriteLine(line);
}

bool CodeCoverageApplication::SameFile(const char* /*first*/, const char* /*second*/) {
    // The base class never sees a clash, so ReadLog refuses an output path only when a subclass
    // overrides this.
    return false;
}

void CodeCoverageApplication::CloseFiles() {
    sources_.Clear();
    delete output_file_;
    // Nulling the pointer lets the destructor call this again safely.
    output_file_ = nullptr;
}

void CodeCoverageApplication::NoteWriteFailure(const String& error) {
    // Only the first failure's text is kept, so the final report names the earliest error.
    if (write_failed_) return;
    write_failed_ = true;
    write_error_ = error;
}

String CodeCoverageApplication::SourcePath(const String& name) {
    // With no -b, the name from the log is used as it stands. Otherwise, "-b src" and "a.c" give
    // "src/a.c" when the separator is '/'.
    if (source_directory_.Length() == 0) return String(name.Text(), name.Length());
    return source_directory_ + GetFileManager()->PathSeparator() + name;
}

int CodeCoverageApplication::Run() {
    int first = ParseCommandLine();
    // The letter was named: the run ends with that alone, as in the other programs.
    if (invalid_option_) return 1;
    if (finished_) return 0;
    // The log must be the only argument left after the options.
    if (first < 1 || ArgumentCount() != first + 1) {
        ReportError("Exactly one input logfile must be specified");
        return 1;
    }
    const char* log_path = Arguments()[first];
    if (ReadLog(log_path) != 0) return 1;
    // A log with no trace record for any passing source ends here with 1.
    if (sources_.Count() == 0) {
        ReportError("Nothing to output");
        return 1;
    }
    return WriteListings();
}

int CodeCoverageApplication::ReadLog(const char* path) {
    LogFile log(GetFileManager(), kBufferSize);
    if (!log.Open(path)) {
        ReportError(String("Unable to open '") + path + "': " + log.LastError());
        return 1;
    }
    log.SetKinds(LogRecord::kTrace);
    for (LogRecord* record = log.NextRecord(); record != nullptr; record = log.NextRecord()) {
        // False means a source could not be opened, so reading stops at once.
        if (record->kind == LogRecord::kTrace && !HandleRecord(record)) return 1;
    }
    // The records may have ended because of a read error, so a partly read log is not listed.
    if (log.ReadFailed()) {
        ReportError(String("Unable to read '") + path + "': " + log.LastError());
        return 1;
    }
    // Truncating the output would destroy the log or a source before it is
    // listed.
    if (output_path_ != nullptr) {
        bool clash = SameFile(output_path_, path);
        // ForEach sorts the set first; once clash is true, SameFile is not called again.
        sources_.ForEach([&](CodeCoverageFile* source) {
            clash = clash || SameFile(output_path_, source->Path().Text());
        });
        if (clash) {
            ReportError(String("Output file '") + output_path_ + "' is an input file");
            return 1;
        }
    }
    return 0;
}

int CodeCoverageApplication::WriteListings() {
    if (output_path_ != nullptr) {
        // Without -o no output file is made, and the lines go through the subclass's WriteLine.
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
    int result = 0;
    // Each source goes once listed: its file and its counts are done with.
    sources_.TakeEach([&](CodeCoverageFile* source) {
        if (!source->WriteListing()) {
            ReportError(String("Unable to read '") + source->Path() +
                        "': " + source->SourceError());
            result = 1;
        }
    });
    // Waiting lines are handed on before CloseFiles deletes output_file_.
    FlushLines();
    CloseFiles();
    // A listing that misses a source is no output: an old file stays as it was.
    if (result == 0 && !write_failed_ && output_target_ != nullptr && !output_target_->Commit()) {
        // A failed commit is treated like any write failure and is reported below.
        NoteWriteFailure(String(output_target_->Error().c_str()));
    }
    output_target_.reset();
    // A write failure makes the result 1 even when every listing was read in full.
    if (write_failed_) {
        ReportError(ReportOutput::FailureMessage(output_path_, write_error_));
        result = 1;
    }
    return result;
}

bool CodeCoverageApplication::HandleRecord(const LogRecord* record) {
    // A filter of 0, whether from no -p or from "-p 0", admits every process.
    if (process_filter_ != 0 && record->process_id != process_filter_) return true;
    // Without a name there is no source to list the hit in.
    if (record->source_file.Length() == 0) return true;
    // The name filter is checked only for names not yet held; a name it refuses is never stored,
    // so each of its records is checked again.
    CodeCoverageFile* source = sources_.Find(record->source_file.Text());
    if (source == nullptr) {
        if (!source_filter_.Passes(record->source_file)) return true;
        String path = SourcePath(record->source_file);
        TextFile* text = new TextFile(GetFileManager(), kBufferSize);
        if (!text->Open(path.Text())) {
            ReportError(String("Unable to open '") + path + "': " + text->LastError());
            delete text;
            return false;
        }
        // From here the CodeCoverageFile owns |text|; on the failure path above it is deleted here
        // instead.
        source = new CodeCoverageFile(this, record->source_file, path, text);
        sources_.Insert(source);
    }
    source->AddHit(record->source_line);
    return true;
}

bool CodeCoverageApplication::FindCodeLines(const String& name, CodeLineTree& lines) {
    // The reason has already been reported, no temporary file is made, and the false result makes
    // the listing print its warning.
    if (ReportCompilerMissing()) return false;
    FileManager* files = GetFileManager();
    String prefix = String(TemporaryDirectory()) + files->PathSeparator() + "cov";
    char* temporary_name = nullptr;
    File* temporary = nullptr;
    // This stays -1 until the name is registered for removal on a signal.
    int cleanup = -1;
    {
        // Registered as it is made, so that a signal ending this program removes it too.
        SignalCleanup::Hold hold;
        temporary = files->MakeTemporary(prefix.Text(), &temporary_name,
                                         FileManager::kOpenRead | FileManager::kOpenWrite);
        if (temporary != nullptr) cleanup = SignalCleanup::RemoveOnSignal(temporary_name);
    }
    if (temporary == nullptr) return false;
    // The name is kept by the open file; the compiler puts a new file under it.
    delete temporary;
    // This runs on the normal path and on bad_alloc alike: it deletes the file, drops its signal
    // registration and frees the name.
    auto remove = [&] {
        files->Delete(temporary_name);
        SignalCleanup::Forget(cleanup);
        delete[] temporary_name;
    };
    bool ran = false;
    try {
        String source = SourcePath(name);
        ran = RunCompiler(source.Text(), temporary_name);
        if (ran) {
            TextFile reader(files, kBufferSize);
            ran = reader.Open(temporary_name);
            String line;
            // If the output cannot be opened, ran turns false and nothing is read. Each line gives
            // its leading number through strtol, so "42" adds 42 and a line with no digits adds 0;
            // duplicates are dropped by Add.
            while (ran && reader.ReadLine(line)) {
                lines.Add(static_cast<int>(std::strtol(line.Text(), nullptr, 10)));
            }
        }
    } catch (const std::bad_alloc&) {
        // Out of memory ends the run (main reports it); the temporary file goes first.
        remove();
        throw;
    }
    remove();
    return ran;
}
