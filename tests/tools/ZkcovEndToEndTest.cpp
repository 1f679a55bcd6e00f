// zkcov end to end with a stand-in zkc1 first on PATH: a script that records its arguments
// and writes the line numbers of $ZKC1_LINES, or fails with $ZKC1_EXIT, or ends itself with the
// signal $ZKC1_SIGNAL names, or sends SIGTERM to zkcov when $ZKC1_PID names a file for its
// process id.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/ProcessWait.h"
#include "tests/support/ScratchDevice.h"
#include "tests/support/TempDir.h"
#include "tests/tools/ToolRun.h"

namespace fs = std::filesystem;

namespace {

const char kUsage[] =
    "Usage: zkcov [options] logfile\n"
    "Options:\n"
    "  --help           Display this information\n"
    "  --version        Display version number and exit\n"
    "  -p <pid>         Include only log lines from the specified process_id\n"
    "  -b <directory>   Search for source files relative to <directory>\n"
    "  -f <filename>    Generate coverage output only for source file <filename>\n"
    "                   (may repeat)\n"
    "  -o <output>      Write coverage to <output>\n";

const char kFakeCompiler[] =
    "#!/bin/sh\n"
    "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$ZKC1_ARGS\"; done\n"
    "[ -n \"$ZKC1_EXIT\" ] && exit \"$ZKC1_EXIT\"\n"
    // Ended by a signal, it leaves a part of its output as zkc1 names the file it writes.
    "[ -n \"$ZKC1_SIGNAL\" ] && { printf part > \"${3%/*}/.${3##*/}.$(printf %x $$).1f\"; "
    "kill -\"$ZKC1_SIGNAL\" $$; }\n"
    // Ends zkcov alone, then writes its output once zkcov has gone.
    "[ -n \"$ZKC1_PID\" ] && { echo $$ > \"$ZKC1_PID\"; kill -TERM $PPID; "
    "while kill -0 $PPID 2>&-; do :; done; }\n"
    "for n in $ZKC1_LINES; do echo $n; done > \"$3\"\n";

const char kSixLines[] = "l1\nl2\nl3\nl4\nl5\nl6\n";

const char kWarning[] =
    "      -:      0:Warning: Unable to determine code lines through compilation\n";

std::string Trace(const std::string& pid, const std::string& source, int line) {
    return "Jan 5 2024 10:00:00.000000\t" + pid + "\tTrace\tt.zkc\t" + source + "\t" +
           std::to_string(line) + "\n";
}

// Hits on line 2 once and on line 5 three times.
std::string SampleLog(const std::string& source) {
    return Trace("1234", source, 2) + Trace("1234", source, 5) + Trace("1234", source, 5) +
           Trace("1234", source, 5);
}

// The listing of kSixLines with code on 2, 3 and 5 and the hits of SampleLog.
std::string SampleListing(const std::string& name) {
    return "      -:      0:Source:" + name +
           "\n"
           "      -:      1:l1\n"
           "      1:      2:l2\n"
           "#######:      3:l3\n"
           "      -:      4:l4\n"
           "      3:      5:l5\n"
           "      -:      6:l6\n";
}

// The same listing when the code lines are unknown.
std::string UnknownLinesListing(const std::string& name) {
    return "      -:      0:Source:" + name + "\n" + kWarning +
           "#######:      1:l1\n"
           "      1:      2:l2\n"
           "#######:      3:l3\n"
           "#######:      4:l4\n"
           "      3:      5:l5\n"
           "#######:      6:l6\n";
}

class ZkcovTest : public testing::Test {
   protected:
    void SetUp() override {
        fs::create_directory(dir_ / "bin");
        fs::create_directory(dir_ / "tmp");
        dir_.Write("bin/zkc1", kFakeCompiler);
        fs::permissions(dir_ / "bin/zkc1", fs::perms::owner_all);
    }

    // With `open_file_limit` > 0, zkcov runs under that descriptor limit (ulimit -n).
    ToolResult Run(const std::vector<std::string>& arguments,
                   std::vector<std::string> environment = {},
                   const std::string& stdout_path = ".stdout", int open_file_limit = 0) {
        // Only the stand-in's directory (it needs no other program): an installed zkc1 must
        // not be found. First, so that a test's own PATH wins.
        environment.insert(environment.begin(), "PATH=" + (dir_ / "bin"));
        environment.push_back("TMPDIR=" + (dir_ / "tmp") + "/");
        environment.push_back("ZKC1_ARGS=" + (dir_ / "args"));
        environment.push_back("ZKC1_LINES=2 3 5");
        std::string program = ZKCOV_PATH;
        std::vector<std::string> shell_arguments = arguments;
        if (open_file_limit > 0) {
            shell_arguments.insert(
                shell_arguments.begin(),
                {"-c", "ulimit -n " + std::to_string(open_file_limit) + " && exec \"$0\" \"$@\"",
                 program});
            program = "/bin/sh";
        }
        ToolResult result = RunTool(dir_, program, shell_arguments, environment, stdout_path);
        EXPECT_TRUE(fs::is_empty(dir_ / "tmp")) << "temporary files left behind";
        return result;
    }

    // The arguments the stand-in compiler received, one per line; cleared for the next run.
    std::string CompilerArguments() {
        std::string arguments = TempDir::Read(dir_ / "args");
        fs::remove(dir_ / "args");
        return arguments;
    }

    TempDir dir_;
};

TEST_F(ZkcovTest, SampleListing) {
    dir_.Write("t.zk", kSixLines);
    dir_.Write("c.log", SampleLog("t.zk"));
    ToolResult r = Run({"c.log"});
    EXPECT_EQ(SampleListing("t.zk"), r.out);
    EXPECT_EQ("", r.err);
    EXPECT_EQ(0, r.exit_code);
    // The temporary directory's trailing '/' is not doubled.
    EXPECT_EQ("-L\n-o\n" + (dir_ / "tmp") + "/cov.0\nt.zk\n", CompilerArguments());
}

TEST_F(ZkcovTest, OutputFileHasCarriageReturnLineFeeds) {
    dir_.Write("t.zk", kSixLines);
    dir_.Write("c.log", SampleLog("t.zk"));
    ToolResult r = Run({"-o", "out.txt", "c.log"});
    EXPECT_EQ("", r.out);
    EXPECT_EQ(0, r.exit_code);
    std::string expected;
    for (char c : SampleListing("t.zk")) {
        if (c == '\n') expected += '\r';
        expected += c;
    }
    EXPECT_EQ(expected, TempDir::Read(dir_ / "out.txt"));
}

TEST_F(ZkcovTest, WriteErrorOnStandardOutputFailsTheRun) {
    dir_.Write("t.zk", kSixLines);
    dir_.Write("c.log", SampleLog("t.zk"));
    if (!MakeScratchDevice(dir_ / "full", ScratchDevice::kFull)) {
        GTEST_SKIP() << "mknod is not permitted here";
    }
    ToolResult r = Run({"c.log"}, {}, dir_ / "full");
    EXPECT_EQ("zkcov: Unable to write to standard output: No space left on device\n", r.err);
    EXPECT_EQ(1, r.exit_code);
}

TEST_F(ZkcovTest, AStartFailureAfterAFailedWriteGivesTheStartsError) {
    // The listing's first line waits in the output block; writing it out before the message
    // fails, and the message still tells why the compiler did not start.
    dir_.Write("t.zk", kSixLines);
    dir_.Write("c.log", SampleLog("t.zk"));
    fs::remove(dir_ / "bin/zkc1");
    if (!MakeScratchDevice(dir_ / "full", ScratchDevice::kFull)) {
        GTEST_SKIP() << "mknod is not permitted here";
    }
    ToolResult r = Run({"c.log"}, {}, dir_ / "full");
    EXPECT_EQ(
        "Unable to execute zkc1: No such file or directory\n"
        "zkcov: Unable to write to standard output: No space left on device\n",
        r.err);
    EXPECT_EQ(1, r.exit_code);
}

TEST_F(ZkcovTest, CompilerFailureMarksEveryLineWithoutHits) {
    dir_.Write("t.zk", kSixLines);
    dir_.Write("c.log", SampleLog("t.zk"));
    ToolResult r = Run({"c.log"}, {"ZKC1_EXIT=1"});
    EXPECT_EQ(UnknownLinesListing("t.zk"), r.out);
    EXPECT_EQ("", r.err);
    EXPECT_EQ(0, r.exit_code);
    // No compiler on PATH: the start failure goes to standard error as it is.
    fs::remove(dir_ / "bin/zkc1");
    r = Run({"c.log"});
    EXPECT_EQ(UnknownLinesListing("t.zk"), r.out);
    EXPECT_EQ("Unable to execute zkc1: No such file or directory\n", r.err);
    EXPECT_EQ(0, r.exit_code);
}

// A compiler that a signal ended could not say so itself, nor remove what it wrote: zkcov names
// the signal and removes the file, and the listing goes on without the code lines, as after any
// failure of the compiler.
TEST_F(ZkcovTest, CompilerEndedBySignalIsNamed) {
    dir_.Write("t.zk", kSixLines);
    dir_.Write("c.log", SampleLog("t.zk"));
    const struct {
        const char* signal;
        const char* err;
    } cases[] = {
        {"SEGV", "zkcov: zkc1 terminated by signal 11 (Segmentation fault)\n"},
        {"KILL", "zkcov: zkc1 terminated by signal 9 (Killed)\n"},
    };
    for (const auto& c : cases) {
        ToolResult r = Run({"c.log"}, {std::string("ZKC1_SIGNAL=") + c.signal});
        EXPECT_EQ(UnknownLinesListing("t.zk"), r.out) << c.signal;
        EXPECT_EQ(c.err, r.err) << c.signal;
        EXPECT_EQ(0, r.exit_code) << c.signal;
    }
}

// zkcov ended by SIGTERM while the compiler runs passes the signal on and waits for it, so that
// the compiler does not go on to write a listing file zkcov has removed.
TEST_F(ZkcovTest, TerminationPassesToTheCompiler) {
    dir_.Write("t.zk", kSixLines);
    dir_.Write("c.log", SampleLog("t.zk"));
    ToolResult r = Run({"c.log"}, {"ZKC1_PID=" + (dir_ / "pid")});
    EXPECT_EQ("", r.out);
    EXPECT_EQ(128 + SIGTERM, r.exit_code);
    pid_t compiler = std::atoi(TempDir::Read(dir_ / "pid").c_str());
    ASSERT_GT(compiler, 0);
    EXPECT_TRUE(ProcessEndsSoon(compiler));
    EXPECT_TRUE(fs::is_empty(dir_ / "tmp"));
}

TEST_F(ZkcovTest, SourcesInByteOrderWithFiltersAndBaseDirectory) {
    fs::create_directory(dir_ / "src");
    dir_.Write("src/a.zk", kSixLines);
    dir_.Write("src/Z.zk", "only\n");
    // Hits on line 0 and past the end are counted but not shown; other processes are skipped.
    dir_.Write("c.log", SampleLog("a.zk") + Trace("77", "Z.zk", 1) + Trace("77", "Z.zk", 0) +
                            Trace("77", "Z.zk", 9) + Trace("1234", "", 1) +
                            "Jan 5 2024 10:00:00.000000\t77\tFunction Call\tt.zkc\tq.zk\t1\tf\n");
    const std::string z = "      -:      0:Source:Z.zk\n      1:      1:only\n";
    struct Case {
        std::vector<std::string> arguments;
        std::string out;
        std::string compiled;
    };
    const Case cases[] = {
        {{"-b", "src"}, z + SampleListing("a.zk"), "src/Z.zk\nsrc/a.zk\n"},
        {{"-b", "src", "-f", "a.zk"}, SampleListing("a.zk"), "src/a.zk\n"},
        {{"-b", "src", "-f", "A.zk", "-f", "Z.zk"}, z, "src/Z.zk\n"},
        {{"-b", "src", "-p", "1234"}, SampleListing("a.zk"), "src/a.zk\n"},
        {{"-b", "src", "-p", "77.0"}, z, "src/Z.zk\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back("c.log");
        ToolResult r = Run(arguments);
        EXPECT_EQ(c.out, r.out) << arguments[2];
        EXPECT_EQ("", r.err);
        EXPECT_EQ(0, r.exit_code);
        std::string compiled;
        std::string recorded = CompilerArguments();
        for (size_t at = 0; (at = recorded.find("/cov.", at)) != std::string::npos;) {
            size_t start = recorded.find('\n', at) + 1;
            size_t end = recorded.find('\n', start) + 1;
            compiled += recorded.substr(start, end - start);
            at = end;
        }
        EXPECT_EQ(c.compiled, compiled) << arguments[2];
    }
}

TEST_F(ZkcovTest, Messages) {
    dir_.Write("t.zk", kSixLines);
    dir_.Write("c.log", SampleLog("t.zk"));
    dir_.Write("gone.log", Trace("1", "t.zk", 1) + Trace("1", "missing.zk", 1));
    dir_.Write("dir.log", Trace("1", ".", 1));
    const std::string kExactlyOne = "zkcov: Exactly one input logfile must be specified\n";
    struct Case {
        std::vector<std::string> arguments;
        std::string out;
        std::string err;
        int exit_code;
    };
    const Case cases[] = {
        {{"--help"}, kUsage, "", 0},
        {{"--Version"}, "5.52\n", "", 0},
        {{}, "", kExactlyOne, 1},
        {{"c.log", "c.log"}, "", kExactlyOne, 1},
        {{"-b"}, "", "zkcov: Option '-b' requires an argument\n" + kExactlyOne, 1},
        {{"missing.log"},
         "",
         "zkcov: Unable to open 'missing.log': No such file or directory\n",
         1},
        {{"gone.log"}, "", "zkcov: Unable to open 'missing.zk': No such file or directory\n", 1},
        {{"-b", "src", "c.log"},
         "",
         "zkcov: Unable to open 'src/t.zk': No such file or directory\n",
         1},
        {{"."}, "", "zkcov: Unable to read '.': Is a directory\n", 1},
        {{"dir.log"},
         "      -:      0:Source:.\n",
         "zkcov: Unable to read '.': Is a directory\n",
         1},
        {{"-p", "5", "-o", "out.txt", "c.log"}, "", "zkcov: Nothing to output\n", 1},
        {{"-f", "other.zk", "c.log"}, "", "zkcov: Nothing to output\n", 1},
        {{"-o", "t.zk", "c.log"}, "", "zkcov: Output file 't.zk' is an input file\n", 1},
        {{"-o", "no/dir/out", "c.log"},
         "",
         "zkcov: Unable to open 'no/dir/out': No such file or directory\n",
         1},
    };
    for (const Case& c : cases) {
        ToolResult r = Run(c.arguments);
        std::string shown;
        for (const std::string& a : c.arguments) shown += a + " ";
        EXPECT_EQ(c.out, r.out) << shown;
        EXPECT_EQ(c.err, r.err) << shown;
        EXPECT_EQ(c.exit_code, r.exit_code) << shown;
    }
    EXPECT_FALSE(TempDir::Exists(dir_ / "out.txt"));
    EXPECT_EQ(kSixLines, TempDir::Read(dir_ / "t.zk"));
}

TEST_F(ZkcovTest, NamesWithBlanksAndLeadingDashesStayOneArgument) {
    dir_.Write("-odd name.zk", kSixLines);
    dir_.Write("my log.log", SampleLog("-odd name.zk"));
    ToolResult r = Run({"my log.log"});
    EXPECT_EQ(SampleListing("-odd name.zk"), r.out);
    EXPECT_EQ(0, r.exit_code);
    EXPECT_EQ("-L\n-o\n" + (dir_ / "tmp") + "/cov.0\n./-odd name.zk\n", CompilerArguments());
}

TEST_F(ZkcovTest, ThePathIsSearchedAsZkcSearchesIt) {
    dir_.Write("t.zk", kSixLines);
    dir_.Write("c.log", SampleLog("t.zk"));
    // A compiler in the current directory that must not run.
    dir_.Write("zkc1", "#!/bin/sh\n: >ran\nexit 1\n");
    fs::permissions(dir_ / "zkc1", fs::perms::owner_all);
    fs::remove(dir_ / "bin/zkc1");
    const std::string kNotFound = "Unable to execute zkc1: No such file or directory\n";
    // The empty rest after a final ':' is no directory.
    ToolResult r = Run({"c.log"}, {"PATH=" + (dir_ / "bin") + ":"});
    EXPECT_EQ(kNotFound, r.err);
    EXPECT_EQ(UnknownLinesListing("t.zk"), r.out);
    EXPECT_FALSE(TempDir::Exists(dir_ / "ran"));
    // An empty entry before a ':' is the current directory, for zkc as here.
    r = Run({"c.log"}, {"PATH=" + (dir_ / "bin") + "::" + (dir_ / "tmp")});
    EXPECT_EQ("", r.err);
    EXPECT_TRUE(TempDir::Exists(dir_ / "ran"));
}

TEST_F(ZkcovTest, MoreSourcesThanOpenFilesAtOnce) {
    std::string log;
    std::string expected;
    for (int i = 100; i < 370; ++i) {
        std::string name = "s" + std::to_string(i) + ".zk";
        dir_.Write(name, "x\ny\n");
        log += Trace("1", name, 2);
        expected += "      -:      0:Source:" + name + "\n      -:      1:x\n      1:      2:y\n";
    }
    dir_.Write("many.log", log);
    // Far fewer descriptors than sources: the oldest sources are parked and reopened.
    ToolResult r = Run({"-o", "out.txt", "many.log"}, {"ZKC1_LINES=2"}, ".stdout", 40);
    EXPECT_EQ("", r.err);
    EXPECT_EQ(0, r.exit_code);
    std::string written = TempDir::Read(dir_ / "out.txt");
    std::string plain;
    for (char c : written) {
        if (c != '\r') plain += c;
    }
    EXPECT_EQ(expected, plain);
}

}  // namespace

// With the build's own zkc1 on PATH: its line list decides which lines are code.
TEST(ZkcovRealCompilerTest, ListsTheCodeLinesOfTheRealCompiler) {
    const std::string bin = ZKCOV_BIN_DIR;
    if (!fs::exists(bin + "/zkc1")) GTEST_SKIP() << "zkc1 is not built";
    TempDir dir;
    fs::create_directory(dir / "tmp");
    dir.Write("exit.zk", "\n\n<ZkEXIT>\n\n\n\n<ZkEXIT><ZkEXIT>\n");
    dir.Write("c.log", Trace("1", "exit.zk", 3) + Trace("1", "exit.zk", 3));
    ToolResult r = RunTool(dir, ZKCOV_PATH, {"c.log"},
                           {"PATH=" + bin + ":/usr/bin:/bin", "TMPDIR=" + (dir / "tmp")});
    EXPECT_EQ(
        "      -:      0:Source:exit.zk\n"
        "      -:      1:\n"
        "      -:      2:\n"
        "      2:      3:<ZkEXIT>\n"
        "      -:      4:\n"
        "      -:      5:\n"
        "      -:      6:\n"
        "#######:      7:<ZkEXIT><ZkEXIT>\n",
        r.out);
    EXPECT_EQ("", r.err);
    EXPECT_EQ(0, r.exit_code);
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
}
