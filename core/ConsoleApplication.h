// ConsoleApplication: the base of every console program. It gives the
// framework's operations their console behaviour (no configuration, no
// deadlines, messages to standard error), owns the console output stream, and
// adds the command-line option scanner and the error reporter. Each tool
// supplies the four option callbacks; its platform subclass adds the managers
// and the system error text.
#pragma once

#include <memory>
#include <new>

#include "core/ZirkApplication.h"
#include "platform/OutOfMemoryReadiness.h"

class ConsoleOutput;
class OutputFile;

class ConsoleApplication : public ZirkApplication {
   public:
    // |argv| is kept, not copied: it must outlive the application.
    ConsoleApplication(int argc, char** argv);
    // Flushes and deletes the console output it created; a stream installed
    // with SetOutput belongs to whoever installed it.
    ~ConsoleApplication() override;

    void* EngineSlot1() override;
    FileManager* GetFileManager() override;
    ExternalLibraryManager* GetExternalLibraryManager() override;
    Configuration* GetConfiguration() override;
    const char* ProgramName() override;
    const char* HostName() override;
    Output* GetOutput() override;
    Output* SetOutput(Output* output) override;
    int EngineSlot5() override;
    int EngineSlot6() override;
    uint32_t ProcessID() override;
    uint32_t ThreadID() override;
    const char* LockIdentity() override;
    int LockTimeout() override;
    void Sleep(int milliseconds) override;
    int EngineSlot7() override;
    int PrepareTLSContext(void* parameters) override;
    int CreateTLSContext(void* parameters) override;
    int EngineSlot10() override;

    // Assigns |value| (null: the empty text) to |target|; returns 1.
    virtual int SetOptionText(const char* value, String& target);
    // Scans the options from the second argument on. Returns the index of the
    // first operand (argc when there is none), or -1 when the scan failed; the
    // failure has been reported. Options end at the first operand; an argument
    // after it that begins with '-' is refused before any option is handled.
    // Short options may be clustered ("-cd"); a letter that takes a value takes
    // the rest of its argument ("-oout.zka") or, when it ends its argument, the
    // next one. A long option that takes a value takes the next argument.
    virtual int ParseCommandLine();
    // Nonzero when the option takes a value.
    virtual int LongOptionTakesArgument(const char* name) = 0;
    virtual int ShortOptionTakesArgument(char letter) = 0;
    // Nonzero to go on, 0 to stop the scan with failure. |value| is null for an
    // option that takes none.
    virtual int HandleShortOption(char letter, const char* value) = 0;
    virtual int HandleLongOption(const char* name, const char* value) = 0;
    // Writes "program: message" and a line end to the current output's direct
    // path (standard error for the console). Returns 0.
    virtual int ReportError(const String& message);

    // Makes `output`'s copy into an old file report, once, when it waits for that file's lock:
    // "program: Waiting for a lock on '<path>'".
    void ReportLockWaits(OutputFile& output, const char* path);

    // Writes a tool's usage text to the standard output (the current output's
    // buffered path), with the program name in place of the first "%s".
    void WriteUsage(const char* format);
    // Writes a tool's version text and a line end to the standard output.
    void WriteVersion(const char* version);

    // Writes "<program>: Out of memory" and a line end to standard error without taking any
    // memory; |argv0| is the program's first argument (null: no program name).
    static void ReportOutOfMemory(const char* argv0);

    int ArgumentCount() const { return argc_; }
    char** Arguments() const { return argv_; }

   private:
    enum class ScanMode { kLocate, kHandle };

    // Walks the options as ParseCommandLine describes. kLocate only finds the
    // first operand (argc when there is none, also when a value is missing);
    // kHandle hands each option to its handler and reports what fails (-1).
    int ScanOptions(ScanMode mode);

    static constexpr int kOutputBufferSize = 8192;
    static constexpr int kHostNameSize = 128;

    ConsoleOutput* console_output_;
    Output* output_;
    const char* program_name_;
    char* host_name_;
    int argc_;
    char** argv_;
};

// Makes the program's application and returns what its Run returns. Running out of memory is a
// failure like any other: the application is gone first (its files made for an output are
// removed with the objects that own them), then "<program>: Out of memory" and exit code 1. So
// that it can be, the stack below this frame and the exception machinery are made ready first
// (platform/OutOfMemoryReadiness.h), and the application lives on the heap; a limit that leaves
// no room for that ends the same way.
template <class Application>
int RunConsoleApplication(int argc, char** argv) {
    if (!platform::PrepareForOutOfMemory()) {
        ConsoleApplication::ReportOutOfMemory(argc > 0 ? argv[0] : nullptr);
        return 1;
    }
    try {
        // On the heap: an application of some hundred KiB would take the stack below this frame
        // before its reserve is made.
        auto application = std::make_unique<Application>(argc, argv);
        return application->Run();
    } catch (const std::bad_alloc&) {
        ConsoleApplication::ReportOutOfMemory(argc > 0 ? argv[0] : nullptr);
        return 1;
    }
}
