// End to end: text typed at a terminal as the input of the five programs (/dev/stdin: a source,
// an included page, an assembly text, a log) ends at the first end of file (Ctrl-D), as it does
// for cat: a reader that has met the end does not ask the terminal again.
//
// The terminal is a pseudo-terminal pair the test makes for itself; the programs get its
// terminal end as their standard input and name it /dev/stdin. Whether a program waits for a
// second end of file is judged by its processor time: one that has ended its read sits idle.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/frontend/ProgramOutputFixture.h"
#include "tests/support/ProcessWait.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// A pseudo-terminal of the test's own: the test types at `master`, a program reads `terminal`,
// in canonical mode without echo.
class Terminal {
   public:
    Terminal() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        terminal_ = ioctl(master_, TIOCGPTPEER, O_RDWR | O_NOCTTY | O_CLOEXEC);
        struct termios modes;
        if (terminal_ < 0 || tcgetattr(terminal_, &modes) != 0) return;
        modes.c_lflag |= ICANON;
        modes.c_lflag &= ~(ECHO | ECHONL);
        end_of_file_ = static_cast<char>(modes.c_cc[VEOF]);
        ready_ = tcsetattr(terminal_, TCSANOW, &modes) == 0;
    }
    ~Terminal() {
        if (terminal_ >= 0) close(terminal_);
        if (master_ >= 0) close(master_);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool Ready() const { return ready_; }
    int Descriptor() const { return terminal_; }
    // Types `text`, then the end-of-file character once.
    bool Type(const std::string& text) const {
        std::string typed = text + end_of_file_;
        return write(master_, typed.data(), typed.size()) == static_cast<ssize_t>(typed.size());
    }
    bool EndOfFile() const { return write(master_, &end_of_file_, 1) == 1; }

   private:
    int master_ = -1;
    int terminal_ = -1;
    char end_of_file_ = 4;
    bool ready_ = false;
};

struct Case {
    const char* name;
    const Program* program;
    std::vector<std::string> arguments;  // OUT for the output; the input is /dev/stdin
    std::string text;                    // typed at the terminal
};

class ProgramTerminalInputTest : public ProgramOutputBase {
   protected:
    // The bytes of the output of `arguments`, the text coming from a regular file.
    std::string FromFile(const Case& c) {
        dir_.Write("stdin", c.text);
        Outcome outcome = Run(*c.program, With(c.arguments, "expected.out"));
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        std::string bytes = TempDir::Read(dir_ / "expected.out");
        fs::remove(dir_ / "expected.out");
        dir_.Write("stdin", "");
        return bytes;
    }
};

const Program& Named(const char* name) {
    for (const Program& program : kPrograms) {
        if (std::string(program.name) == name) return program;
    }
    return kPrograms[0];
}

TEST_F(ProgramTerminalInputTest, OneEndOfFileEndsTheText) {
    dir_.Write("include.zk", "before\n<ZkINCLUDE FILE = \"/dev/stdin\">\nafter\n");
    const std::string log = TempDir::Read(dir_ / "p.log");
    const Case cases[] = {
        {"a source",
         &Named("zkc1"),
         {"-o", "OUT", "/dev/stdin"},
         "hello <ZkEVAL EXPR=\"{1+2}\">\n"},
        {"an included page", &Named("zkc1"), {"-o", "OUT", "include.zk"}, "typed line\n"},
        {"an assembly text", &Named("zkasm"), {"-o", "OUT", "/dev/stdin"}, "\tout\n"},
        {"a source of zkc", &Named("zkc"), {"-B", "lib", "-o", "OUT", "/dev/stdin"}, "typed\n"},
        {"a profile log", &Named("zkprof"), {"-o", "OUT", "/dev/stdin"}, log},
        {"a coverage log",
         &Named("zkcov"),
         {"-o", "OUT", "/dev/stdin"},
         TempDir::Read(dir_ / "c.log")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program->name) + ", " + c.name);
        std::string expected = FromFile(c);
        ASSERT_FALSE(expected.empty());
        Terminal terminal;
        ASSERT_TRUE(terminal.Ready());
        RunOptions options;
        options.stdin_given = terminal.Descriptor();
        Started started = Start(*c.program, With(c.arguments, "out"), options);
        ASSERT_TRUE(terminal.Type(c.text));
        // A program that asks the terminal again after its end of file sits idle, waiting.
        int status = 0;
        bool ended = WaitWhileWorking(
            {started.pid}, [&] { return waitpid(started.pid, &status, WNOHANG) == started.pid; },
            std::chrono::seconds(10));
        EXPECT_TRUE(ended) << "waits for a second end of file";
        if (!ended) {
            terminal.EndOfFile();
            waitpid(started.pid, &status, 0);
        }
        started.pid = -1;
        Outcome outcome;
        outcome.err = ReadAll(started.err);
        close(started.out);
        close(started.err);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << " " << outcome.err;
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(TempDir::Read(dir_ / "out"), expected);
        fs::remove(dir_ / "out");
    }
}

}  // namespace
