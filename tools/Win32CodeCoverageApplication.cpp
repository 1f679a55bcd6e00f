#include "tools/Win32CodeCoverageApplication.h"

#include <cstdlib>
#include <cstring>

#include "core/File.h"
#include "core/win32/Win32FileManager.h"
#include "platform/Process.h"
#include "platform/WinError.h"
#include "platform/WinFile.h"
#include "platform/WinSystem.h"
#include "tools/PlatformText.h"

namespace {

constexpr char kCompilerName[] = "zkc1";
// Each source stays open from its first trace record until its listing; the
// file manager parks the oldest ones when the process's descriptor limit is
// near, so a log may name more sources than the process may hold open. This
// many descriptors stay for the standard streams and what the process
// inherited.
constexpr int kReservedHandles = 16;
constexpr int kFewestHandles = 4;

}  // namespace

Win32CodeCoverageApplication::Win32CodeCoverageApplication(int argc, char** argv)
    : CodeCoverageApplication(argc, argv),
      file_manager_(new Win32FileManager(this)),
      compiler_path_(nullptr) {
    system_error_text_[0] = '\0';
    int handles = OpenFileLimit() - kReservedHandles;
    file_manager_->SetHandleLimit(handles > kFewestHandles ? handles : kFewestHandles);
    const char* temporary = std::getenv("TMPDIR");
    if (temporary == nullptr || temporary[0] == '\0') temporary = "/tmp";
    int temporary_length = static_cast<int>(std::strlen(temporary));
    while (temporary_length > 1 && temporary[temporary_length - 1] == '/') --temporary_length;
    temporary_directory_.Assign(temporary, temporary_length);
    int length = 0;
    compiler_directory_ = FindCompilerDirectory(&length);
    if (length > 0) {
        String path(compiler_directory_, length);
        path += '/';
        path += kCompilerName;
        compiler_path_ = DuplicateText(path.Text());
    }
}

Win32CodeCoverageApplication::~Win32CodeCoverageApplication() {
    // Every file goes before its manager.
    CloseFiles();
    delete file_manager_;
    delete[] compiler_directory_;
    delete[] compiler_path_;
}

FileManager* Win32CodeCoverageApplication::GetFileManager() { return file_manager_; }

const char* Win32CodeCoverageApplication::SystemErrorText() {
    return LastSystemErrorText(system_error_text_, sizeof system_error_text_);
}

const char* Win32CodeCoverageApplication::TemporaryDirectory() {
    return temporary_directory_.Text();
}

bool Win32CodeCoverageApplication::SameFile(const char* first, const char* second) {
    if (examined_path_.Length() == 0 || std::strcmp(examined_path_.Text(), first) != 0) {
        examined_path_.Assign(first);
        examined_regular_ =
            GetOutputIdentity(first, &examined_identity_) && examined_identity_.regular;
    }
    if (!examined_regular_) return false;
    PathIdentity other;
    return GetPathIdentity(second, &other) && other.device == examined_identity_.device &&
           other.file == examined_identity_.file;
}

char* Win32CodeCoverageApplication::FindCompilerDirectory(int* length) {
    *length = 0;
    const char* path = std::getenv("PATH");
    if (path == nullptr) return DuplicateText("");
    // The same search as zkc's, so both run the same compiler: an empty entry
    // before a ':' is the current directory, while the empty rest after a
    // final ':' is no entry at all.
    const char* entry = path;
    for (const char* p = path;; ++p) {
        if (*p != ':' && *p != '\0') continue;
        if (*p == '\0' && p == entry) break;
        String directory = p > entry ? String(entry, static_cast<int>(p - entry)) : String(".");
        if (HasCompiler(directory.Text(), directory.Length())) {
            *length = directory.Length();
            return DuplicateText(directory.Text());
        }
        if (*p == '\0') break;
        entry = p + 1;
    }
    return DuplicateText("");
}

bool Win32CodeCoverageApplication::HasCompiler(const char* directory, int length) {
    String candidate(directory, length);
    candidate += '/';
    candidate += kCompilerName;
    DWORD attributes = GetFileAttributesA(candidate.Text());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool Win32CodeCoverageApplication::RunCompiler(const char* source, const char* output) {
    // A source named like an option must reach the compiler as a file name.
    String source_argument(source);
    if (source[0] == '-') source_argument.Prepend("./");
    const char* const argv[] = {kCompilerName, "-L", "-o", output, source_argument.Text(), nullptr};
    int process = -1;
    int passing = -1;
    if (compiler_path_ != nullptr) {
        process = StartTool(compiler_path_, argv, &passing);
    } else {
        SetLastError(ERROR_FILE_NOT_FOUND);
    }
    if (process < 0) {
        ReportStartFailure(StartFailureMessage());
        return false;
    }
    ProcessEnd end;
    if (!WaitForTool(process, passing, output, &end)) return false;
    // The listing shows only that the code lines are unknown; why is said here, since a
    // compiler that a signal ended could not say it itself.
    if (end.signal != 0) ReportError(String(TerminatedBySignal(kCompilerName, end.signal).c_str()));
    return end.exit_code == 0;
}

bool Win32CodeCoverageApplication::ReportCompilerMissing() {
    if (compiler_path_ != nullptr) return false;
    // The same text for every source.
    if (missing_compiler_message_.Length() == 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        missing_compiler_message_ = StartFailureMessage();
    }
    ReportStartFailure(missing_compiler_message_);
    return true;
}

String Win32CodeCoverageApplication::StartFailureMessage() {
    return String("Unable to execute zkc1: ") + SystemErrorText() + "\n";
}

void Win32CodeCoverageApplication::ReportStartFailure(const String& message) {
    // Listing lines on the standard output go out first, so that the message
    // follows the listing lines before it; writing them may fail with an
    // error of its own, noted for the end of the run. The message's text was
    // taken before, from the failed start.
    if (output_file_ == nullptr) lines_.Flush();
    WriteString(message);
}

void Win32CodeCoverageApplication::WriteLine(const String& line) {
    lines_.SetFile(output_file_);
    lines_.WriteLine(line);
}

void Win32CodeCoverageApplication::WriteLine(const char* prefix, int32_t prefix_length,
                                             const char* text, int32_t length) {
    lines_.SetFile(output_file_);
    lines_.WriteLine(prefix, prefix_length, text, length);
}

void Win32CodeCoverageApplication::FlushLines() {
    if (!lines_.Flush()) NoteWriteFailure(lines_.Error());
}

int Win32CodeCoverageApplication::ReportError(const String& message) {
    lines_.Flush();
    return CodeCoverageApplication::ReportError(message);
}
