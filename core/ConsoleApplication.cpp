#include "core/ConsoleApplication.h"

#include <cstdio>

#include "core/ConsoleOutput.h"
#include "core/Output.h"
#include "platform/InheritedDescriptors.h"
#include "platform/OutputFile.h"
#include "platform/SignalCleanup.h"
#include "platform/Sockets.h"

namespace {

// The text after the last '/' or '\' of the program's first argument.
const char* BaseName(const char* path) {
    if (path == nullptr) return "";
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') name = p + 1;
    }
    return name;
}

}  // namespace

ConsoleApplication::ConsoleApplication(int argc, char** argv)
    : console_output_(new ConsoleOutput(kOutputBufferSize)),
      output_(console_output_),
      program_name_(BaseName(argc > 0 ? argv[0] : nullptr)),
      host_name_(new char[kHostNameSize]),
      argc_(argc),
      argv_(argv) {
    // Before the program opens anything: a descriptor name means a descriptor it received.
    InheritedDescriptors::Record();
    // A file-size limit makes a write fail ("File too large") instead of ending the program
    // without a word, from the first message on.
    SignalCleanup::FailWritesPastSizeLimit();
    platform::GetHostName(host_name_, kHostNameSize);
    host_name_[kHostNameSize - 1] = '\0';
}

ConsoleApplication::~ConsoleApplication() {
    console_output_->Flush();
    delete console_output_;
    delete[] host_name_;
}

void* ConsoleApplication::EngineSlot1() { return nullptr; }
FileManager* ConsoleApplication::GetFileManager() { return nullptr; }
ExternalLibraryManager* ConsoleApplication::GetExternalLibraryManager() { return nullptr; }
Configuration* ConsoleApplication::GetConfiguration() { return nullptr; }
const char* ConsoleApplication::ProgramName() { return program_name_; }
const char* ConsoleApplication::HostName() { return host_name_; }
Output* ConsoleApplication::GetOutput() { return output_; }

Output* ConsoleApplication::SetOutput(Output* output) {
    Output* previous = output_;
    output_ = output;
    return previous;
}

int ConsoleApplication::EngineSlot5() { return 0; }
int ConsoleApplication::EngineSlot6() { return 0; }
uint32_t ConsoleApplication::ProcessID() { return 0; }
uint32_t ConsoleApplication::ThreadID() { return 0; }
const char* ConsoleApplication::LockIdentity() { return host_name_; }
int ConsoleApplication::LockTimeout() { return 60; }
void ConsoleApplication::Sleep(int /*milliseconds*/) {}
int ConsoleApplication::EngineSlot7() { return 0; }
int ConsoleApplication::PrepareTLSContext(void* /*parameters*/) { return 0; }
int ConsoleApplication::CreateTLSContext(void* /*parameters*/) { return 0; }
int ConsoleApplication::EngineSlot10() { return 0; }

int ConsoleApplication::SetOptionText(const char* value, String& target) {
    target.Assign(value != nullptr ? value : "", -1);
    return 1;
}

int ConsoleApplication::ParseCommandLine() {
    // An option after the first operand would otherwise be taken for a file: it is refused
    // before any option has acted, so that nothing is written and no run begins.
    int first = ScanOptions(ScanMode::kLocate);
    for (int index = first + 1; index < argc_; ++index) {
        if (argv_[index][0] == '-') {
            ReportError(String("Option '", -1) + argv_[index] +
                        "' must come before the input files");
            return -1;
        }
    }
    return ScanOptions(ScanMode::kHandle);
}

int ConsoleApplication::ScanOptions(ScanMode mode) {
    const bool handle = mode == ScanMode::kHandle;
    int index = 1;
    while (index < argc_) {
        const char* argument = argv_[index];
        // Options end at the first operand.
        if (argument[0] != '-') return index;
        if (argument[1] == '\0') {
            ++index;
            continue;
        }
        if (argument[1] == '-') {
            // "--" alone is a long option with an empty name, not an end marker.
            const char* name = argument + 2;
            const char* value = nullptr;
            if (LongOptionTakesArgument(name)) {
                if (index + 1 >= argc_) {
                    if (!handle) return argc_;
                    ReportError(String("Option '--", -1) + name + "' requires an argument");
                    return -1;
                }
                value = argv_[++index];
            }
            if (handle && !HandleLongOption(name, value)) return -1;
            ++index;
            continue;
        }
        // A cluster of letters. A letter that takes a value ends the cluster: the rest of
        // the argument is its value ("-oout.zka", "-Wall"), as with getopt; only a letter
        // that ends its argument takes the next argument.
        int next = index + 1;
        for (const char* letter = argument + 1; *letter != '\0'; ++letter) {
            if (!ShortOptionTakesArgument(*letter)) {
                if (handle && !HandleShortOption(*letter, nullptr)) return -1;
                continue;
            }
            const char* value = letter + 1;
            if (*value == '\0') {
                if (next >= argc_) {
                    if (!handle) return argc_;
                    ReportError(String("Option '-", -1) + *letter + "' requires an argument");
                    return -1;
                }
                value = argv_[next++];
            }
            if (handle && !HandleShortOption(*letter, value)) return -1;
            break;
        }
        index = next;
    }
    return argc_;
}

void ConsoleApplication::WriteUsage(const char* format) {
    String usage(format, -1);
    int place = usage.Find("%s", 0);
    if (place >= 0) {
        usage = usage.Left(place) + program_name_ + usage.From(place + 2);
    }
    GetOutput()->Write(usage.Text(), usage.Length());
}

void ConsoleApplication::WriteVersion(const char* version) {
    String text(version, -1);
    text += '\n';
    GetOutput()->Write(text.Text(), text.Length());
}

void ConsoleApplication::ReportLockWaits(OutputFile& output, const char* path) {
    String message = String("Waiting for a lock on '", -1) + path + "'";
    output.OnLockWait([this, message] { ReportError(message); });
}

int ConsoleApplication::ReportError(const String& message) {
    String line(program_name_, -1);
    line += ": ";
    line += message;
    line += '\n';
    return WriteString(line);
}

void ConsoleApplication::ReportOutOfMemory(const char* argv0) {
    // Standard error is unbuffered: the text goes out in pieces, with no block to allocate.
    const char* name = BaseName(argv0);
    if (*name != '\0') {
        std::fputs(name, stderr);
        std::fputs(": ", stderr);
    }
    std::fputs("Out of memory\n", stderr);
}
