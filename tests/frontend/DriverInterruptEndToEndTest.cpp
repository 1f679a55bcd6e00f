// End to end: zkc and zkcov interrupted while a tool runs, with a stand-in tool first on PATH.
// A signal that ends a program by default (SIGINT, SIGQUIT, SIGTERM, SIGALRM, ...) sent to the
// driver alone is passed on to the tool and ends the driver by that signal, and a tool that
// SIGINT or SIGQUIT ended while the driver was not signalled ends the driver by the same signal
// (as a compiler driver ends, so that a shell loop around it stops), once the tool has ended and
// the driver's temporary and new files are gone; an old output stays as it was. The drivers
// start with those signals at their default action, as from a terminal, whatever the test runner
// was started with, and dump no core.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/DirectoryState.h"
#include "tests/support/ProcessWait.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Stands in for zkc1 and zkasm, named by how it was started; appends that name to
// $STANDIN_LOG. The tool $STANDIN_TOOL names either ends itself by the signal $STANDIN_SIGNAL,
// leaving a part of its -o file as zkc1 names the file it writes ($STANDIN_MODE "self"), or records
// its process id in $STANDIN_PID and waits for a signal in the open of a FIFO nobody writes to
// ("wait"); every other run writes its -o file. Shell builtins only: PATH holds nothing else.
const char kStandIn[] =
    "#!/bin/sh\n"
    "echo \"${0##*/}\" >> \"$STANDIN_LOG\"\n"
    "out=; prev=\n"
    "for a in \"$@\"; do if [ \"$prev\" = -o ]; then out=$a; fi; prev=$a; done\n"
    "if [ \"${0##*/}\" = \"$STANDIN_TOOL\" ]; then\n"
    "  case \"$STANDIN_MODE\" in\n"
    "    self) d=; case \"$out\" in */*) d=${out%/*}/;; esac\n"
    "      printf part > \"$d.${out##*/}.$(printf %x $$).1f\"; kill -$STANDIN_SIGNAL $$;;\n"
    "    wait) echo $$ > \"$STANDIN_PID\"; : 2>&- < \"$STANDIN_FIFO\";;\n"
    "  esac\n"
    "fi\n"
    "printf 'written by %s\\n' \"${0##*/}\" > \"$out\"\n";

struct Case {
    const char* name;
    const char* program;
    std::vector<std::string> arguments;
    const char* tool;  // the one that is interrupted
    const char* log;   // the tools that ran
};

const Case kCases[] = {
    {"zkc compiling", ZKC_PATH, {"-B", "lib", "-o", "out", "page.zk"}, "zkc1", "zkc1\n"},
    {"zkc assembling", ZKC_PATH, {"-B", "lib", "-o", "out", "page.zk"}, "zkasm", "zkc1\nzkasm\n"},
    {"zkc -c", ZKC_PATH, {"-B", "lib", "-c", "-o", "out", "page.zk"}, "zkc1", "zkc1\n"},
    {"zkcov", ZKCOV_PATH, {"-o", "out", "c.log"}, "zkc1", "zkc1\n"},
};

// How a run is ended: the driver signalled while the tool waits ("wait"), or the tool ending
// itself by the signal ("self").
struct Ending {
    const char* mode;
    int signal_number;
};

const Ending kEndings[] = {
    {"wait", SIGINT},  {"wait", SIGQUIT}, {"wait", SIGTERM}, {"wait", SIGALRM}, {"wait", SIGUSR1},
    {"wait", SIGUSR2}, {"wait", SIGXCPU}, {"self", SIGINT},  {"self", SIGQUIT},
};

class DriverInterruptTest : public testing::Test {
   protected:
    void SetUp() override {
        for (const char* name : {"bin", "tmp", "lib"}) fs::create_directory(dir_ / name);
        for (const char* tool : {"bin/zkc1", "bin/zkasm"}) {
            dir_.Write(tool, kStandIn);
            fs::permissions(dir_ / tool, fs::perms::owner_all, fs::perm_options::replace);
        }
        dir_.Write("page.zk", "text\n");
        dir_.Write("c.log", "Jan 5 2024 10:00:00.000000\t7\tTrace\tt.zkc\tpage.zk\t1\n");
        dir_.Write("stdin", "");
        ASSERT_EQ(0, mkfifo((aside_ / "fifo").c_str(), 0600));
    }

    // Starts `c` in the scratch directory with the signals of the table at their default action,
    // no signal blocked and no core dumped; its streams go to files beside the scratch
    // directory.
    pid_t Start(const Case& c, const char* mode, int signal_number) {
        std::vector<std::string> words{c.program};
        words.insert(words.end(), c.arguments.begin(), c.arguments.end());
        std::vector<std::string> settings{
            "PATH=" + (dir_ / "bin"),
            "TMPDIR=" + (dir_ / "tmp"),
            "STANDIN_LOG=" + (aside_ / "log"),
            "STANDIN_PID=" + (aside_ / "pid"),
            "STANDIN_FIFO=" + (aside_ / "fifo"),
            std::string("STANDIN_TOOL=") + c.tool,
            std::string("STANDIN_MODE=") + mode,
            std::string("STANDIN_SIGNAL=") + (signal_number == SIGQUIT ? "QUIT" : "INT")};
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        std::vector<char*> environment;
        for (std::string& setting : settings) environment.push_back(setting.data());
        environment.push_back(nullptr);
        const std::string out = aside_ / "out";
        const std::string err = aside_ / "err";
        pid_t child = fork();
        if (child == 0) {
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            for (const Ending& ending : kEndings) signal(ending.signal_number, SIG_DFL);
            struct rlimit no_core = {0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
            if (chdir(dir_.Path().c_str()) != 0) _exit(126);
            dup2(open("stdin", O_RDONLY), 0);
            dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
            dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
            execve(c.program, argv.data(), environment.data());
            _exit(127);
        }
        return child;
    }

    // The process id the waiting tool recorded; 0 when it did not within about a minute.
    pid_t WaitingTool() {
        for (int tries = 0; tries < 6000; ++tries) {
            std::string text = TempDir::Read(aside_ / "pid");
            if (!text.empty() && text.back() == '\n') return std::atoi(text.c_str());
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return 0;
    }

    TempDir dir_;
    TempDir aside_;  // the stand-in's records and the runs' streams
};

TEST_F(DriverInterruptTest, SignalEndsTheDriverByItWithoutLeftovers) {
    for (const Case& c : kCases) {
        for (const Ending& ending : kEndings) {
            const char* mode = ending.mode;
            for (bool existed : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + ", " +
                             (*mode == 'w' ? "driver signalled" : "tool ended itself") + " by " +
                             strsignal(ending.signal_number) +
                             (existed ? ", existing output" : ", new output"));
                if (existed) {
                    dir_.Write("out", "old text");
                    chmod((dir_ / "out").c_str(), 0640);
                }
                const std::vector<std::string> before = DirectoryNames(dir_.Path());
                pid_t driver = Start(c, mode, ending.signal_number);
                ASSERT_GT(driver, 0);
                if (*mode == 'w') {
                    pid_t tool = WaitingTool();
                    EXPECT_GT(tool, 0);
                    kill(driver, ending.signal_number);
                    // A driver that let the tool wait on would wait with it: the tool is ended
                    // then, so that the case fails instead of hanging.
                    const bool ended = ProcessEndsSoon(driver);
                    EXPECT_TRUE(ended);
                    if (tool > 0 && !ended) kill(tool, SIGKILL);
                    if (tool > 0) {
                        EXPECT_TRUE(ProcessEndsSoon(tool));
                    }
                }
                int status = 0;
                ASSERT_EQ(driver, waitpid(driver, &status, 0));
                EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == ending.signal_number)
                    << status;
                EXPECT_EQ("", TempDir::Read(aside_ / "out"));
                EXPECT_EQ("", TempDir::Read(aside_ / "err"));
                EXPECT_EQ(c.log, TempDir::Read(aside_ / "log"));
                EXPECT_EQ(before, DirectoryNames(dir_.Path()));
                EXPECT_EQ(std::vector<std::string>{}, DirectoryNames(dir_ / "tmp"));
                if (existed) {
                    EXPECT_EQ("old text", TempDir::Read(dir_ / "out"));
                    EXPECT_EQ(0640u, LinkStatus(dir_ / "out").st_mode & 07777);
                }
                fs::remove(dir_ / "out");
                fs::remove(aside_ / "log");
                fs::remove(aside_ / "pid");
            }
        }
    }
}

}  // namespace
