// Error texts, library loading, processes, PATH search and critical sections.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/BrokenPipeGuard.h"
#include "platform/Handle.h"
#include "platform/LargePages.h"
#include "platform/Process.h"
#include "platform/WinError.h"
#include "platform/WinFile.h"
#include "platform/WinLibrary.h"
#include "platform/WinSystem.h"
#include "tests/support/TempDir.h"

namespace {

// Builds the string from the length FormatMessageA returns, never from the buffer's terminator. A
// return of 0 (no text known) therefore gives an empty string without reading the uninitialised
// buffer.
std::string Text(DWORD code) {
    char buffer[512];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, 0, buffer, sizeof buffer, nullptr);
    return std::string(buffer, length);
}

// Texts carry no trailing newline or period, since the comparisons are exact. An unknown code such
// as 12345 gives length 0. A code set with SetLastError reads back unchanged and has its text.
TEST(PlatformError, TextsForCodes) {
    EXPECT_EQ("No such file or directory", Text(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ("Permission denied", Text(ERROR_ACCESS_DENIED));
    EXPECT_EQ("There are no more files", Text(ERROR_NO_MORE_FILES));
    EXPECT_EQ("", Text(12345));  // no text: the caller words its own
    SetLastError(ERROR_FILE_EXISTS);
    EXPECT_EQ(ERROR_FILE_EXISTS, GetLastError());
    EXPECT_EQ("File exists", Text(GetLastError()));
}

// With a 5-byte buffer, 4 characters plus the terminator fit. The call returns the 4 characters
// written, not the full text length, and cuts the text instead of failing.
TEST(PlatformError, TextIsTruncatedToTheBuffer) {
    char buffer[5];
    EXPECT_EQ(4u, FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_FILE_NOT_FOUND, 0,
                                 buffer, sizeof buffer, nullptr));
    EXPECT_STREQ("No s", buffer);
}

// A new thread starts at NO_ERROR, and its own SetLastError does not reach the main thread's
// value.
TEST(PlatformError, LastErrorIsPerThread) {
    SetLastError(ERROR_ACCESS_DENIED);
    std::thread([] {
        EXPECT_EQ(NO_ERROR, GetLastError());
        SetLastError(ERROR_DISK_FULL);
    }).join();
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
}

// A failed load stores the loader's message, full path included, as the text of
// ERROR_MOD_NOT_FOUND, read back on the same thread right after the failure.
TEST(PlatformLibrary, FailuresCarryTheLoaderText) {
    TempDir dir;
    std::string missing = dir / "missing.so";
    EXPECT_EQ(nullptr, LoadLibraryA(missing.c_str()));
    EXPECT_EQ(ERROR_MOD_NOT_FOUND, GetLastError());
    EXPECT_EQ(missing + ": cannot open shared object file: No such file or directory",
              Text(GetLastError()));
    // A bare name is looked for in the current directory only, not on the system's paths.
    EXPECT_EQ(nullptr, LoadLibraryA("libc.so.6"));
    EXPECT_NE(std::string::npos, Text(GetLastError()).find("./libc.so.6"));
}

// GetModuleHandleA(nullptr) gives the running program. A missing symbol yields
// ERROR_PROC_NOT_FOUND, with the symbol named in the text. A path that was never loaded gives
// null.
TEST(PlatformLibrary, ProgramModuleAndSymbols) {
    HMODULE self = GetModuleHandleA(nullptr);
    ASSERT_NE(nullptr, self);
    EXPECT_EQ(nullptr, GetProcAddress(self, "no_such_symbol_anywhere"));
    EXPECT_EQ(ERROR_PROC_NOT_FOUND, GetLastError());
    EXPECT_NE(std::string::npos, Text(GetLastError()).find("no_such_symbol_anywhere"));
    EXPECT_EQ(nullptr, GetModuleHandleA("/nonexistent/never-loaded.so"));
    // A null module is no module, not "every loaded object".
    EXPECT_EQ(nullptr, GetProcAddress(nullptr, "malloc"));
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
}

// Two threads get different ids. Sleep waits at least the given 20 milliseconds, measured on a
// steady clock that wall-clock changes cannot move.
TEST(PlatformProcess, IdentityAndSleep) {
    EXPECT_NE(0u, GetCurrentProcessId());
    DWORD main_thread = GetCurrentThreadId();
    DWORD other = 0;
    std::thread([&other] { other = GetCurrentThreadId(); }).join();
    EXPECT_NE(main_thread, other);
    auto start = std::chrono::steady_clock::now();
    Sleep(20);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
}

// ProcessorCount must equal what nproc prints. After a thread pins itself to the CPU it is running
// on, ProcessorCount on that thread must be 1, so the count follows the calling thread's affinity.
// If pinning fails, pinned stays 0 and the test fails.
TEST(PlatformProcess, ProcessorCountFollowsTheAffinity) {
    // nproc counts the processors this process may run on.
    FILE* nproc = popen("nproc", "r");
    ASSERT_NE(nullptr, nproc);
    int expected = 0;
    EXPECT_EQ(1, fscanf(nproc, "%d", &expected));
    pclose(nproc);
    EXPECT_EQ(expected, ProcessorCount());
    int pinned = 0;
    std::thread([&pinned] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        if (pthread_setaffinity_np(pthread_self(), sizeof one, &one) == 0)
            pinned = ProcessorCount();
    }).join();
    EXPECT_EQ(1, pinned);
}

// Appends the null terminator the argument vector needs, starts arguments[0] with StartProcess and
// waits for it. Returns -1 when the start fails, with GetLastError telling why; otherwise returns
// the exit code. The value -2 remains only if WaitForProcess leaves the code unset.
int RunChild(const std::vector<const char*>& arguments) {
    std::vector<const char*> argv = arguments;
    argv.push_back(nullptr);
    int pid = StartProcess(argv[0], argv.data());
    if (pid < 0) return -1;
    int code = -2;
    EXPECT_TRUE(WaitForProcess(pid, &code));
    return code;
}

TEST(PlatformProcess, StartAndWait) {
    EXPECT_EQ(0, RunChild({"/bin/sh", "-c", "exit 0"}));
    EXPECT_EQ(3, RunChild({"/bin/sh", "-c", "exit 3"}));
    // A child killed by signal 9 comes back as the single number 128 + 9 = 137.
    EXPECT_EQ(128 + 9, RunChild({"/bin/sh", "-c", "kill -9 $$"}));
    // Arguments reach the child as they are, with no shell between.
    EXPECT_EQ(0, RunChild({"/bin/sh", "-c", "test \"$1\" = 'a b;$c'", "sh", "a b;$c"}));
    // A program that does not exist fails to start: RunChild returns -1 and the error is
    // ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(-1, RunChild({"/nonexistent/program"}));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
}

// An exit code and a signal are told apart, also where WaitForProcess gives both as one number.
TEST(PlatformProcess, EndTellsAnExitCodeFromASignal) {
    // "exit 139" and a death by SIGSEGV (11) both come to 128 + 11 = 139 as one number.
    // WaitForProcessEnd must keep them apart: a signal death has exit_code -1 and its signal, a
    // normal exit has signal 0.
    struct Case {
        const char* script;
        int exit_code;
        int signal;
    } cases[] = {
        {"exit 0", 0, 0},
        {"exit 139", 139, 0},
        {"kill -SEGV $$", -1, SIGSEGV},
        {"kill -KILL $$", -1, SIGKILL},
    };
    for (const Case& c : cases) {
        const char* argv[] = {"/bin/sh", "-c", c.script, nullptr};
        int pid = StartProcess(argv[0], argv);
        ASSERT_GT(pid, 0);
        ProcessEnd end;
        ASSERT_TRUE(WaitForProcessEnd(pid, &end)) << c.script;
        EXPECT_EQ(c.exit_code, end.exit_code) << c.script;
        EXPECT_EQ(c.signal, end.signal) << c.script;
    }
}

// The child runs in the given directory, so the relative name "made-here" is created there;
// nullptr leaves the directory unchanged.
TEST(PlatformProcess, StartInADirectoryAndStop) {
    TempDir dir;
    const char* touch[] = {"/bin/sh", "-c", "echo noise; : > made-here", nullptr};
    int child = StartProcessIn("/bin/sh", touch, dir.Path().c_str(), true);
    ASSERT_GT(child, 0);
    int exit_code = -1;
    ASSERT_TRUE(WaitForProcess(child, &exit_code));
    EXPECT_EQ(0, exit_code);
    EXPECT_TRUE(TempDir::Exists(dir / "made-here"));

    const char* sleeper[] = {"/bin/sleep", "30", nullptr};
    child = StartProcessIn("/bin/sleep", sleeper, nullptr, true);
    ASSERT_GT(child, 0);
    // ProcessHasEnded does not block, so it reports false while sleep runs. StopProcess must then
    // end that child. The quick child is polled every 5 ms until it has ended, and its exit code 4
    // is reported.
    EXPECT_FALSE(ProcessHasEnded(child, &exit_code));
    EXPECT_TRUE(StopProcess(child, 2000));
    const char* quick[] = {"/bin/sh", "-c", "exit 4", nullptr};
    child = StartProcessIn("/bin/sh", quick, nullptr, true);
    while (!ProcessHasEnded(child, &exit_code)) Sleep(5);
    EXPECT_EQ(4, exit_code);
}

// EXPECT_EXIT runs this block in a child process. SIGPIPE is reset to its default action, which
// ends a process, and then raised while a BrokenPipeGuard is alive. Reaching _Exit(0) shows the
// guard kept the signal from ending it. _Exit leaves the child without running exit handlers.
TEST(PlatformProcess, BrokenPipeGuardKeepsSIGPIPEFromEndingTheProgram) {
    EXPECT_EXIT(
        {
            std::signal(SIGPIPE, SIG_DFL);
            {
                BrokenPipeGuard guard;
                std::raise(SIGPIPE);
            }
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
}

// test -e /proc/self/fd/N exits 1 when descriptor N is not open in the shell. Exit code 1
// therefore shows the handle's descriptor did not pass to the child.
TEST(PlatformProcess, HandlesAreNotInherited) {
    TempDir dir;
    HANDLE h = CreateFileA((dir / "f").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    std::string probe =
        "test -e /proc/self/fd/" + std::to_string(platform_internal::DescriptorFromHandle(h));
    EXPECT_EQ(1, RunChild({"/bin/sh", "-c", probe.c_str()}));
    CloseHandle(h);
}

// OpenProcess succeeds for the running process. Once a child has been waited for, its pid no
// longer names a process, and OpenProcess returns null with ERROR_INVALID_PARAMETER.
TEST(PlatformProcess, OpenProcessTellsLiveFromGone) {
    HANDLE self = OpenProcess(STANDARD_RIGHTS_REQUIRED, FALSE, GetCurrentProcessId());
    ASSERT_NE(nullptr, self);
    EXPECT_TRUE(CloseHandle(self));
    const char* argv[] = {"/bin/sh", "-c", "exit 0", nullptr};
    int pid = StartProcess(argv[0], argv);
    int code;
    ASSERT_TRUE(WaitForProcess(pid, &code));
    EXPECT_EQ(nullptr, OpenProcess(STANDARD_RIGHTS_REQUIRED, FALSE, static_cast<DWORD>(pid)));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
}

// Sets PATH for its lifetime. On destruction it restores the earlier value, or unsets PATH if
// there was none, so one test's PATH does not carry into the others.
class PathVariable {
   public:
    explicit PathVariable(const std::string& value) {
        const char* old = std::getenv("PATH");
        // had_ tells an unset PATH from an empty one, which the destructor restores differently.
        // The old value is copied before setenv, since setenv may invalidate the pointer getenv
        // returned.
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv("PATH", value.c_str(), 1);
    }
    ~PathVariable() {
        if (had_) {
            setenv("PATH", old_.c_str(), 1);
        } else {
            unsetenv("PATH");
        }
    }

   private:
    bool had_;
    std::string old_;
};

// one/tool comes first on PATH but is skipped because it is not executable. A result larger than
// the buffer (4 bytes here) fails. A full path is accepted only when it names an executable file.
TEST(PlatformProcess, FindProgramOnPath) {
    TempDir dir;
    namespace fs = std::filesystem;
    fs::create_directory(dir / "one");
    fs::create_directory(dir / "two");
    dir.Write("one/tool", "");  // not executable: skipped
    dir.Write("two/tool", "#!/bin/sh\n");
    fs::permissions(dir / "two/tool", fs::perms::owner_exec, fs::perm_options::add);
    char found[512];
    {
        PathVariable path(dir / "one" + ":" + dir / "two");
        ASSERT_TRUE(FindProgramOnPath("tool", found, sizeof found));
        EXPECT_EQ(dir / "two/tool", found);
        EXPECT_FALSE(FindProgramOnPath("absent", found, sizeof found));
        EXPECT_FALSE(FindProgramOnPath("tool", found, 4));  // does not fit
        EXPECT_TRUE(FindProgramOnPath((dir / "two/tool").c_str(), found, sizeof found));
        EXPECT_FALSE(FindProgramOnPath((dir / "one/tool").c_str(), found, sizeof found));
    }
}

// Each thread enters twice before leaving twice, so a non-recursive section would deadlock on the
// second enter. Two threads of 10000 increments must total 20000, which requires mutual exclusion.
TEST(PlatformSync, CriticalSectionIsRecursiveAndExcludes) {
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    int counter = 0;
    auto work = [&] {
        for (int i = 0; i < 10000; ++i) {
            EnterCriticalSection(&section);
            EnterCriticalSection(&section);
            ++counter;
            LeaveCriticalSection(&section);
            LeaveCriticalSection(&section);
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(20000, counter);
    DeleteCriticalSection(&section);
}

// The advice changes how a block is backed, never what it holds; small and absent blocks are
// left alone.
TEST(LargePages, AdviceKeepsTheBlock) {
    // An 8 MiB block marks one byte per 4096-byte page with its page index i >> 12; offset 8192,
    // for example, holds 2. A page replaced or zeroed by the advice would then show. The char cast
    // wraps indices above 127 the same way on both sides.
    std::vector<char> block(8 << 20);
    for (size_t i = 0; i < block.size(); i += 4096) block[i] = static_cast<char>(i >> 12);
    AdviseLargePages(block.data(), block.size());
    for (size_t i = 0; i < block.size(); i += 4096) {
        ASSERT_EQ(block[i], static_cast<char>(i >> 12)) << i;
    }
    // A 16-byte block and a null pointer with a 1 GiB length must both be left alone without
    // touching memory.
    char small[16] = "kept";
    AdviseLargePages(small, sizeof small);
    AdviseLargePages(nullptr, 1 << 30);
    EXPECT_STREQ(small, "kept");
}

// LargePageTunables returns whether a new tunables value should be set. Unset or empty gets
// glibc.malloc.hugetlb=1. Other tunables are kept, with the setting appended after a colon. Any
// hugetlb setting already there, 0 or 2, counts as a choice and changes nothing.
TEST(LargePages, TunablesKeepWhatIsThereAndRespectAChoice) {
    struct Case {
        const char* current;
        bool changes;
        const char* value;
    } cases[] = {
        {nullptr, true, "glibc.malloc.hugetlb=1"},
        {"", true, "glibc.malloc.hugetlb=1"},
        {"glibc.malloc.arena_max=2", true, "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1"},
        {"glibc.malloc.hugetlb=0", false, ""},
        {"glibc.malloc.arena_max=2:glibc.malloc.hugetlb=2", false, ""},
    };
    for (const Case& c : cases) {
        std::string value;
        // Failure messages show "unset" for a null current value, since streaming a null char
        // pointer is undefined.
        const char* shown = c.current != nullptr ? c.current : "unset";
        EXPECT_EQ(c.changes, LargePageTunables(c.current, &value)) << shown;
        if (c.changes) {
            EXPECT_EQ(c.value, value) << shown;
        }
    }
}

}  // namespace
