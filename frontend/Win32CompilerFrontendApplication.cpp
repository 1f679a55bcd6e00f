#include "frontend/Win32CompilerFrontendApplication.h"

#include <cstdlib>
#include <cstring>

#include "core/Output.h"
#include "core/win32/InstallLayout.h"
#include "core/win32/Win32FileManager.h"
#include "frontend/ArgumentVector.h"
#include "frontend/SettingsFile.h"
#include "platform/PathIdentity.h"
#include "platform/Process.h"
#include "platform/WinError.h"
#include "platform/WinFile.h"

// A settings file fixed when zkc is built; empty: the one of the prefix zkc is installed in.
#ifndef ZIRK_FIXED_SETTINGS_FILE
#define ZIRK_FIXED_SETTINGS_FILE ""
#endif
#ifndef ZIRK_DEFAULT_BUILTIN_DIRECTORY
#define ZIRK_DEFAULT_BUILTIN_DIRECTORY ""
#endif

namespace {

constexpr const char* kCompilerName = "zkc1";
constexpr const char* kAssemblerName = "zkasm";
constexpr const char* kLibraryPattern = "*.so";
constexpr int kSystemErrorSize = 512;

bool IsDirectory(const char* path) {
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Inserts a copy of |name| into |names|, which is kept in byte order.
void InsertSorted(List<String>& names, const char* name) {
    for (String* entry = names.First(); entry != nullptr; entry = names.Next()) {
        if (std::strcmp(name, entry->Text()) < 0) {
            names.Insert(new String(name, -1), ListPosition::kCurrent);
            return;
        }
    }
    names.Insert(new String(name, -1), ListPosition::kTail);
}

}  // namespace

Win32CompilerFrontendApplication::Win32CompilerFrontendApplication(int argc, char** argv)
    : CompilerFrontendApplication(argc, argv),
      default_builtin_directory_(ZIRK_DEFAULT_BUILTIN_DIRECTORY),
      file_manager_(new Win32FileManager(this)) {
    settings_path_.Assign(ZIRK_FIXED_SETTINGS_FILE);
    if (settings_path_.Length() == 0) settings_path_ = InstallLayout::SettingsFile();
    settings_file_ = settings_path_.Text();
    FindCompilerDirectory();
    compiler_path_ = tool_directory_ + "/" + kCompilerName;
    assembler_path_ = tool_directory_ + "/" + kAssemblerName;
    const char* temporary = std::getenv("TMPDIR");
    if (temporary == nullptr || *temporary == '\0') temporary = "/tmp";
    // The separator is added when a name is made; a trailing one would double it.
    int length = static_cast<int>(std::strlen(temporary));
    while (length > 0 && temporary[length - 1] == '/') --length;
    temporary_directory_.Assign(temporary, length);
}

Win32CompilerFrontendApplication::~Win32CompilerFrontendApplication() { delete file_manager_; }

FileManager* Win32CompilerFrontendApplication::GetFileManager() { return file_manager_; }

const char* Win32CompilerFrontendApplication::SystemErrorText() {
    DWORD code = GetLastError();
    char buffer[kSystemErrorSize];
    if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                       buffer, sizeof buffer, nullptr) == 0) {
        system_error_ = String("Unknown error ", -1) + static_cast<int>(code);
    } else {
        system_error_.Assign(buffer);
    }
    return system_error_.Text();
}

const char* Win32CompilerFrontendApplication::TemporaryDirectory() {
    return temporary_directory_.Text();
}

bool Win32CompilerFrontendApplication::HasCompiler(const char* directory, int length) {
    String candidate = length > 0 ? String(directory, length) : String(".", -1);
    String path = candidate + "/" + kCompilerName;
    DWORD attributes = GetFileAttributesA(path.Text());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return false;
    }
    tool_directory_ = candidate;
    return true;
}

void Win32CompilerFrontendApplication::FindCompilerDirectory() {
    tool_directory_.Assign("");
    const char* path = std::getenv("PATH");
    if (path == nullptr) return;
    const char* entry = path;
    for (const char* p = path;; ++p) {
        if (*p == ':') {
            if (HasCompiler(entry, static_cast<int>(p - entry))) return;
            entry = p + 1;
        } else if (*p == '\0') {
            // The rest after the last separator counts only when it is not empty.
            if (p > entry) HasCompiler(entry, static_cast<int>(p - entry));
            return;
        }
    }
}

bool Win32CompilerFrontendApplication::LocateBuiltinLibraries() {
    if (builtin_directory_ != nullptr) return CollectBuiltinLibraries(builtin_directory_);
    const char* variable = std::getenv("ZKC_LIB");
    if (variable != nullptr) return CollectBuiltinLibraries(variable);
    String setting;
    SettingsFile::ReadValue(settings_file_, kBuiltinDirectoryKey, setting);
    if (setting.Length() > 0) return CollectBuiltinLibraries(setting.Text());
    // Then <prefix>/lib/zirk of an installed tree, wherever it was unpacked; last the directory
    // where the build puts the libraries. Each counts only when it is there.
    String installed = InstallLayout::BuiltinDirectory();
    if (installed.Length() > 0 && IsDirectory(installed.Text())) {
        return CollectBuiltinLibraries(installed.Text());
    }
    if (*default_builtin_directory_ != '\0' && IsDirectory(default_builtin_directory_)) {
        return CollectBuiltinLibraries(default_builtin_directory_);
    }
    ReportError(String("Unable to locate DLLs.  Set ZKC_LIB or use the -B option.", -1));
    return false;
}

bool Win32CompilerFrontendApplication::CollectBuiltinLibraries(const char* directory) {
    // A directory that is not there is an error, not an empty directory.
    if (GetFileAttributesA(directory) == INVALID_FILE_ATTRIBUTES) {
        ReportError(String("Unable to locate DLLs: ", -1) + SystemErrorText());
        return false;
    }
    String pattern = String(directory, -1) + "/" + kLibraryPattern;
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA(pattern.Text(), &entry);
    if (find == INVALID_HANDLE_VALUE) {
        if (GetLastError() == ERROR_FILE_NOT_FOUND) return true;
        ReportError(String("Unable to locate DLLs: ", -1) + SystemErrorText());
        return false;
    }
    // Directory order is arbitrary; zkc1 takes a builtin from the first library that has it,
    // so the order must not change from run to run.
    List<String> names(1);
    do {
        InsertSorted(names, entry.cFileName);
    } while (FindNextFileA(find, &entry));
    bool complete = GetLastError() == ERROR_NO_MORE_FILES;
    if (!complete) ReportError(String("Unable to locate DLLs: ", -1) + SystemErrorText());
    FindClose(find);
    if (!complete) return false;
    for (String* name = names.First(); name != nullptr; name = names.Next()) {
        builtin_libraries_.Insert(new String(String(directory, -1) + "/" + *name),
                                  ListPosition::kTail);
    }
    return true;
}

bool Win32CompilerFrontendApplication::RunCompiler(const char* source, const char* output) {
    ArgumentVector arguments;
    arguments.Add(kCompilerName);
    AddCompilerArguments(arguments, builtin_libraries_, source, output);
    return RunTool(compiler_path_, kCompilerName, arguments, output);
}

bool Win32CompilerFrontendApplication::RunAssembler(const char* input, const char* output) {
    ArgumentVector arguments;
    arguments.Add(kAssemblerName);
    AddAssemblerArguments(arguments, input, output);
    return RunTool(assembler_path_, kAssemblerName, arguments, output);
}

bool Win32CompilerFrontendApplication::RunTool(const String& program, const char* name,
                                               ArgumentVector& arguments, const char* output) {
    // The child writes to the same streams: what this program wrote must come first.
    GetOutput()->Flush();
    // A signal that ends this program is passed on to the child, and this program ends by it
    // once the child has ended and the files are undone; an interrupt or quit that ended the
    // child alone ends this program too (StartTool, WaitForTool).
    int passing = -1;
    int process = StartTool(program.Text(), arguments.Vector(), &passing);
    if (process < 0) {
        // The system's text has no line end of its own here, so the message gets one.
        WriteString(String("Unable to execute ", -1) + name + ": " + SystemErrorText() + "\n");
        return false;
    }
    ProcessEnd end;
    if (!WaitForTool(process, passing, output, &end)) return false;
    // A tool that a signal ended (a crash, an out-of-memory kill) could not say so itself.
    if (end.signal != 0) ReportError(String(TerminatedBySignal(name, end.signal).c_str()));
    return end.exit_code == 0;
}
