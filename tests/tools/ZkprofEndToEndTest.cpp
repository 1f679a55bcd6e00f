// zkprof end to end: the reports on standard output or in a file, the filters, and every
// message with its exit code.
#include <gtest/gtest.h>
#include <sched.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/DirectoryState.h"
#include "tests/support/ScratchDevice.h"
#include "tests/support/TempDir.h"
#include "tests/tools/ToolRun.h"

namespace {

// The exact usage text printed for --help. The tests compare whole outputs, so a change to any
// wording or spacing here must match the tool byte for byte.
const char kUsage[] =
    "Usage: zkprof [options] logfile\n"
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

// Process 1234: A calls B, B calls the builtin strlen; a trace record in between.
const char kSampleLog[] =
    "Jan 5 2024 10:00:00.000000\t1234\tFunction Call\tapp.zkc\tapp.zk\t10\tA\n"
    "Jan 5 2024 10:00:00.100000\t1234\tFunction Call\tapp.zkc\tapp.zk\t3\tB\n"
    "Jan 5 2024 10:00:00.150000\t1234\tExternal Function Call\tapp.zkc\tapp.zk\t4\tstrlen\n"
    "Jan 5 2024 10:00:00.160000\t1234\tExternal Function Return\tapp.zkc\tapp.zk\t4\tstrlen\n"
    "Jan 5 2024 10:00:00.170000\t1234\tTrace\tapp.zkc\tapp.zk\t5\n"
    "Jan 5 2024 10:00:00.200000\t1234\tFunction Return\tapp.zkc\tapp.zk\t5\tB\n"
    "Jan 5 2024 10:00:00.300000\t1234\tFunction Return\tapp.zkc\tapp.zk\t12\tA\n";

// Flat profile expected from kSampleLog. A runs from 0.0 to 0.3 with B inside it from 0.1 to 0.2,
// so A's self time is 0.3 - 0.1 = 0.2. B lasts 0.1 less strlen's 0.01, which gives 0.09. Rows come
// in falling self time, and the cumulative column is the running sum of self: 0.2, 0.29, 0.30.
// Builtins are shown without a file.
const char kSampleFlat[] =
    "Process 1234 flat statistics\n"
    "cumulative       self             fastest    slowest\n"
    "   seconds    seconds    calls       call       call name (file)\n"
    "    0.2000     0.2000        1   0.200000   0.200000 A (app.zkc)\n"
    "    0.2900     0.0900        1   0.090000   0.090000 B (app.zkc)\n"
    "    0.3000     0.0100        1   0.010000   0.010000 strlen\n"
    "\n";

// Call graph expected from kSampleLog: one block per function, each closed by a dashed line.
// Callers are indented above the function and callees indented below it. A's total is its whole
// 0.3 seconds, and the calls column gives calls from that caller over all calls, here 1/1.
const char kSampleGraph[] =
    "Process 1234 call graph\n"
    "     total       self                      fastest    slowest\n"
    "   seconds    seconds       calls             call       call name (file)\n"
    "    0.3000     0.2000                     0.200000   0.200000 A (app.zkc)\n"
    "    0.1000     0.0900        1/1          0.090000   0.090000     B (app.zkc)\n"
    "-------------------------------------------------------------\n"
    "    0.1000     0.0900        1/1          0.090000   0.090000     A (app.zkc)\n"
    "    0.1000     0.0900                     0.090000   0.090000 B (app.zkc)\n"
    "    0.0100     0.0100        1/1          0.010000   0.010000     strlen\n"
    "-------------------------------------------------------------\n"
    "    0.0100     0.0100        1/1          0.010000   0.010000     B (app.zkc)\n"
    "    0.0100     0.0100                     0.010000   0.010000 strlen\n"
    "-------------------------------------------------------------\n"
    "\n";

// A log line at 10:00:00 plus `tenths` tenths of a second.
std::string Line(int tenths, const char* pid, const char* kind, const char* file,
                 const char* name) {
    return "Jan 5 2024 10:00:0" + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) +
           "00000\t" + pid + "\t" + kind + "\t" + file + "\tx.zk\t1\t" + name + "\n";
}

// A call at `from` and its return at `to`, both in tenths, so the function lasts (to - from) / 10
// seconds.
std::string CallReturn(int from, int to, const char* pid, const char* file, const char* name) {
    return Line(from, pid, "Function Call", file, name) +
           Line(to, pid, "Function Return", file, name);
}

// The flat profile of one process with the given rows.
std::string FlatReport(const std::string& pid, const std::vector<std::string>& rows) {
    // The header matches the first lines of kSampleFlat. Each row gets its newline and the report
    // ends in a blank line, so the reports of several processes can be concatenated.
    std::string report = "Process " + pid +
                         " flat statistics\n"
                         "cumulative       self             fastest    slowest\n"
                         "   seconds    seconds    calls       call       call name (file)\n";
    for (const std::string& row : rows) report += row + "\n";
    return report + "\n";
}

// A processor this process may run on, for taskset.
std::string OneProcessor() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // Picks the lowest-numbered processor in this process's affinity mask, and falls back to
    // processor 0 when the mask cannot be read.
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &allowed)) return std::to_string(cpu);
        }
    }
    return "0";
}

class ZkprofTest : public testing::Test {
   protected:
    // Each run is made twice: with the reader's workers, and pinned to one processor, where
    // the log is read in order and each record goes straight into its profile. Both must give
    // the same output, messages and exit code.
    ToolResult Run(const std::vector<std::string>& arguments) {
        // The threaded result is the one returned and checked by the callers. The run pinned
        // through taskset -c only has to agree with it.
        ToolResult threaded = RunTool(dir_, ZKPROF_PATH, arguments);
        std::vector<std::string> pinned = {"-c", OneProcessor(), ZKPROF_PATH};
        pinned.insert(pinned.end(), arguments.begin(), arguments.end());
        ToolResult single = RunTool(dir_, "taskset", pinned);
        EXPECT_EQ(threaded.out, single.out) << "on one processor";
        EXPECT_EQ(threaded.err, single.err) << "on one processor";
        EXPECT_EQ(threaded.exit_code, single.exit_code) << "on one processor";
        return threaded;
    }

    // Working directory of every run: the test's logs are written here and output files land here.
    TempDir dir_;
};

TEST_F(ZkprofTest, SampleReportsOnStandardOutput) {
    dir_.Write("s1.log", kSampleLog);
    ToolResult r = Run({"s1.log"});
    // Without -F or -G both reports are written, the flat one first.
    EXPECT_EQ(std::string(kSampleFlat) + kSampleGraph, r.out);
    EXPECT_EQ("", r.err);
    EXPECT_EQ(0, r.exit_code);
    r = Run({"-F", "s1.log"});
    EXPECT_EQ(kSampleFlat, r.out);
    r = Run({"-G", "s1.log"});
    EXPECT_EQ(kSampleGraph, r.out);
}

TEST_F(ZkprofTest, OutputFileHasCarriageReturnLineFeeds) {
    dir_.Write("s1.log", kSampleLog);
    // With -o nothing goes to standard output.
    ToolResult r = Run({"-F", "-o", "out.txt", "s1.log"});
    EXPECT_EQ("", r.out);
    EXPECT_EQ("", r.err);
    EXPECT_EQ(0, r.exit_code);
    std::string expected;
    // Every newline in the file is written as a carriage return followed by a line feed.
    for (const char* c = kSampleFlat; *c != '\0'; ++c) {
        if (*c == '\n') expected += '\r';
        expected += *c;
    }
    EXPECT_EQ(expected, TempDir::Read(dir_ / "out.txt"));
}

TEST_F(ZkprofTest, HelpVersionAndOptionErrors) {
    dir_.Write("s1.log", kSampleLog);
    struct Case {
        std::vector<std::string> arguments;
        std::string out;
        std::string err;
        int exit_code;
    };
    const std::string kExactlyOne = "zkprof: Exactly one input logfile must be specified\n";
    // Each case gives the arguments and the exact standard output, standard error and exit code.
    // --HELP shows that a long option matches whatever its case and that help wins over the -M/-B
    // conflict. -MB and -FG show that bundled letters are checked like separate ones, with only
    // the first conflict reported. Some errors are followed by the count message.
    const Case cases[] = {
        {{"--help"}, kUsage, "", 0},
        {{"--HELP", "-M", "-B"}, kUsage, "", 0},
        {{"--version"}, "5.52\n", "", 0},
        {{"-M", "-B", "s1.log"}, "", "zkprof: Only one of -M or -B may be specified\n", 1},
        {{"-MB", "-FG", "s1.log"}, "", "zkprof: Only one of -M or -B may be specified\n", 1},
        {{"-F", "-G", "s1.log"}, "", "zkprof: Only one of -F or -G may be specified\n", 1},
        {{}, "", kExactlyOne, 1},
        {{"s1.log", "s1.log"}, "", kExactlyOne, 1},
        // Options end at the first operand; one after it is refused.
        {{"s1.log", "-F"},
         "",
         "zkprof: Option '-F' must come before the input files\n" + kExactlyOne,
         1},
        // -p takes the rest of its argument, else the next one.
        {{"-p1234", "-F", "s1.log"}, kSampleFlat, "", 0},
        {{"-Fp", "s1.log"}, "", kExactlyOne, 1},
        {{"s1.log", "-p"},
         "",
         "zkprof: Option '-p' must come before the input files\n" + kExactlyOne,
         1},
        {{"-p"}, "", "zkprof: Option '-p' requires an argument\n" + kExactlyOne, 1},
        {{"missing.log"},
         "",
         "zkprof: Unable to open 'missing.log': No such file or directory\n",
         1},
        // A log that opens but cannot be read is not taken for a short one.
        {{"."}, "", "zkprof: Unable to read '.': Is a directory\n", 1},
        // Unknown long options are accepted and ignored; unknown letters are refused
        // (ZkprofTest.MisspeltOptionsWriteNothing).
        {{"--frobnicate", "-F", "s1.log"}, kSampleFlat, "", 0},
    };
    for (const Case& c : cases) {
        // Runs that stop at the options read no log: once is enough for them.
        const bool reads_log =
            c.exit_code == 0 ? c.out == kSampleFlat : c.err.find("Unable to") != std::string::npos;
        ToolResult r = reads_log ? Run(c.arguments) : RunTool(dir_, ZKPROF_PATH, c.arguments);
        std::string shown;
        // shown collects the arguments, each followed by a space, for the failure message.
        for (const std::string& a : c.arguments) shown += a + " ";
        EXPECT_EQ(c.out, r.out) << shown;
        EXPECT_EQ(c.err, r.err) << shown;
        EXPECT_EQ(c.exit_code, r.exit_code) << shown;
    }
}

// Both log tools refuse a letter they do not know before anything is read or written: a
// misspelt word would otherwise be taken letter by letter, and its first letter that takes a
// value would take the rest of the word as the output's name ("-version": "-o n").
TEST_F(ZkprofTest, MisspeltOptionsWriteNothing) {
    dir_.Write("s1.log", kSampleLog);
    // n, lor and p are the names the misread words would write to: "-version" read as -o n,
    // "-color" as -o lor and "-top" as -o p. Each must keep its old text.
    for (const char* name : {"n", "lor", "p"}) dir_.Write(name, "old text");
    // The directory listing before any run. No run may add or remove a file.
    const std::vector<std::string> before = DirectoryNames(dir_.Path());
    const struct {
        const char* program;
        std::vector<std::string> arguments;
        char letter;
    } cases[] = {
        {ZKPROF_PATH, {"-version", "s1.log"}, 'v'},
        {ZKPROF_PATH, {"-color", "s1.log"}, 'c'},
        {ZKPROF_PATH, {"-json", "s1.log"}, 'j'},
        {ZKPROF_PATH, {"-top", "s1.log"}, 't'},
        {ZKPROF_PATH, {"-x", "s1.log"}, 'x'},
        {ZKPROF_PATH, {"-Fx", "-o", "out", "s1.log"}, 'x'},
        {ZKCOV_PATH, {"-version", "s1.log"}, 'v'},
        {ZKCOV_PATH, {"-color", "s1.log"}, 'c'},
        {ZKCOV_PATH, {"-json", "s1.log"}, 'j'},
        {ZKCOV_PATH, {"-top", "s1.log"}, 't'},
        {ZKCOV_PATH, {"-x", "-o", "out", "s1.log"}, 'x'},
    };
    for (const auto& c : cases) {
        // Only the file name of the program starts its messages.
        const std::string program = std::filesystem::path(c.program).filename().string();
        std::string shown = program;
        for (const std::string& a : c.arguments) shown += " " + a;
        SCOPED_TRACE(shown);
        ToolResult r = RunTool(dir_, c.program, c.arguments);
        EXPECT_EQ("", r.out);
        // The message names the first unknown letter only: v in "-version", x in "-Fx".
        EXPECT_EQ(program + ": Invalid option '-" + c.letter + "'\n", r.err);
        EXPECT_EQ(1, r.exit_code);
        EXPECT_EQ(before, DirectoryNames(dir_.Path()));
        for (const char* name : {"n", "lor", "p"}) {
            EXPECT_EQ("old text", TempDir::Read(dir_ / name)) << name;
        }
    }
}

TEST_F(ZkprofTest, ReturnMismatchPrintsNothingAndWritesNoFile) {
    // Process 7 calls A and then returns from B, so the second line breaks the stack.
    dir_.Write("bad.log", Line(0, "7", "Function Call", "m.zkc", "A") +
                              Line(1, "7", "Function Return", "m.zkc", "B"));
    ToolResult r = Run({"-o", "out.txt", "bad.log"});
    EXPECT_EQ("", r.out);
    EXPECT_EQ("zkprof: Line 2: Call stack mismatch.  Return from 'B' when expecting 'A'\n", r.err);
    EXPECT_EQ(1, r.exit_code);
    // The output file is not created when the log fails.
    EXPECT_FALSE(TempDir::Exists(dir_ / "out.txt"));
    // A builtin return with no builtin call open is an error of its own kind.
    dir_.Write("bad.log", Line(0, "7", "Trace", "m.zkc", "") +
                              Line(1, "7", "External Function Return", "m.zkc", "strlen"));
    r = Run({"bad.log"});
    EXPECT_EQ("zkprof: Line 2: Unexpected return from 'strlen'\n", r.err);
    EXPECT_EQ(1, r.exit_code);
}

TEST_F(ZkprofTest, NothingToOutput) {
    // Only trace and parameter records.
    dir_.Write("t.log", Line(0, "1", "Trace", "m.zkc", "") +
                            Line(1, "1", "Function Parameter", "m.zkc", "x") + "garbage\n");
    ToolResult r = Run({"t.log"});
    EXPECT_EQ("", r.out);
    EXPECT_EQ("zkprof: Nothing to output\n", r.err);
    EXPECT_EQ(1, r.exit_code);
    // With every record filtered out the run fails and leaves no output file.
    dir_.Write("s1.log", kSampleLog);
    // Process 99 is not in the log, so the filter leaves no records.
    r = Run({"-p", "99", "-o", "out.txt", "s1.log"});
    EXPECT_EQ("zkprof: Nothing to output\n", r.err);
    EXPECT_EQ(1, r.exit_code);
    EXPECT_FALSE(TempDir::Exists(dir_ / "out.txt"));
}

TEST_F(ZkprofTest, Filters) {
    // Process "1234.0" runs fa from 0.0 to 0.1. Process 55 runs fb from 0.2 to 0.4, then the
    // builtin len from 0.5 to 0.8, outside fb.
    dir_.Write("f.log", CallReturn(0, 1, "1234.0", "a.zkc", "fa") +
                            CallReturn(2, 4, "55", "b.zkc", "fb") +
                            Line(5, "55", "External Function Call", "b.zkc", "len") +
                            Line(8, "55", "External Function Return", "b.zkc", "len"));
    const std::string fa =
        FlatReport("1234.0", {"    0.1000     0.1000        1   0.100000   0.100000 fa (a.zkc)"});
    const std::string len = "    0.3000     0.3000        1   0.300000   0.300000 len";
    // For process 55, len's 0.3 seconds sort before fb's 0.2, and fb's cumulative 0.5 adds both.
    const std::string both =
        FlatReport("55", {len, "    0.5000     0.2000        1   0.200000   0.200000 fb (b.zkc)"});
    const std::string fb =
        FlatReport("55", {"    0.2000     0.2000        1   0.200000   0.200000 fb (b.zkc)"});
    struct Case {
        std::vector<std::string> arguments;
        std::string out;
    };
    // -p 0 keeps every process. -M keeps only ZirkScript functions and -B only builtins, and a
    // process is reported only while it still has rows.
    const Case cases[] = {
        {{"-p", "1234"}, fa},  // "1234.0" in the log is the same number
        {{"-p", "0"}, fa + both},
        {{"-f", "a.zkc"}, fa},
        {{"-f", "A.ZKC", "-f", "b.zkc"}, both},  // names are compared with their case
        {{"-M", "-p", "55"}, fb},
        {{"-B"}, FlatReport("55", {len})},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        // -F goes first and the log last, so arguments[1] and arguments[2] are the case's first
        // two arguments, shown on failure.
        arguments.insert(arguments.begin(), "-F");
        arguments.push_back("f.log");
        ToolResult r = Run(arguments);
        EXPECT_EQ(c.out, r.out) << arguments[1] << " " << arguments[2];
        EXPECT_EQ("", r.err);
        EXPECT_EQ(0, r.exit_code);
    }
}

TEST_F(ZkprofTest, InterleavedProcessesHaveTheirOwnStacks) {
    // Records of processes 9 and 8 alternate. Each process keeps its own stack, so A's return in 9
    // never meets B open in 8.
    dir_.Write("two.log", Line(0, "9", "Function Call", "m.zkc", "A") +
                              Line(1, "8", "Function Call", "m.zkc", "B") +
                              Line(2, "9", "Function Return", "m.zkc", "A") +
                              Line(4, "8", "Function Return", "m.zkc", "B") +
                              Line(5, "8", "Function Call", "m.zkc", "C"));
    ToolResult r = Run({"-F", "two.log"});
    // Reports follow the order in which processes first appear. C is called at 0.5 and never
    // returns: it is listed with zero calls and zero self time, and its cumulative equals B's 0.3.
    // The run still succeeds, with a warning.
    EXPECT_EQ(
        FlatReport("9", {"    0.2000     0.2000        1   0.200000   0.200000 A (m.zkc)"}) +
            FlatReport("8", {"    0.3000     0.3000        1   0.300000   0.300000 B (m.zkc)",
                             "    0.3000     0.0000        0   0.000000   0.000000 C (m.zkc)"}),
        r.out);
    EXPECT_EQ(
        "zkprof: Process 8: Warning: Logfile terminated unexpectedly prior to return from 'C'\n",
        r.err);
    EXPECT_EQ(0, r.exit_code);
}

TEST_F(ZkprofTest, WriteErrorOnStandardOutputFailsTheRun) {
    dir_.Write("s1.log", kSampleLog);
    // Writes to a kFull scratch device fail for lack of space. The test is skipped where the
    // device cannot be made.
    if (!MakeScratchDevice(dir_ / "full", ScratchDevice::kFull)) {
        GTEST_SKIP() << "mknod is not permitted here";
    }
    // Standard output is sent to the device, and only the direct run is made, not the pinned one.
    ToolResult r = RunTool(dir_, ZKPROF_PATH, {"s1.log"}, {}, dir_ / "full");
    EXPECT_EQ("zkprof: Unable to write to standard output: No space left on device\n", r.err);
    EXPECT_EQ(1, r.exit_code);
}

TEST_F(ZkprofTest, ProcessIdsThatAreNotNumbersAreToldApartByTheirText) {
    // "nan" converts to NaN, which must not match process 9 (or any other).
    dir_.Write("nan.log", Line(0, "9", "Function Call", "m.zkc", "A") +
                              Line(1, "nan", "Function Call", "m.zkc", "B") +
                              Line(2, "NAN", "Function Call", "m.zkc", "C") +
                              Line(3, "9", "Function Return", "m.zkc", "A") +
                              Line(4, "nan", "Function Return", "m.zkc", "B") +
                              Line(6, "NAN", "Function Return", "m.zkc", "C"));
    // "nan" and "NAN" differ in text, so three processes are reported. C runs from 0.2 to 0.6,
    // which gives 0.4.
    ToolResult r = Run({"-F", "nan.log"});
    EXPECT_EQ(
        FlatReport("9", {"    0.3000     0.3000        1   0.300000   0.300000 A (m.zkc)"}) +
            FlatReport("nan", {"    0.3000     0.3000        1   0.300000   0.300000 B (m.zkc)"}) +
            FlatReport("NAN", {"    0.4000     0.4000        1   0.400000   0.400000 C (m.zkc)"}),
        r.out);
    EXPECT_EQ("", r.err);
    EXPECT_EQ(0, r.exit_code);
}

TEST_F(ZkprofTest, ReportLinesEndAtANulByte) {
    // A process id and a function name that hold a NUL byte: each report line is written as a
    // C text, up to the NUL, on standard output and in the output file alike.
    const std::string pid("7\0x", 3);
    // The name stops after "A", so the row loses both "junk" and " (m.zkc)".
    const std::string name("A\0junk", 6);
    const std::string log = "Jan 5 2024 10:00:00.000000\t" + pid +
                            "\tFunction Call\tm.zkc\tx.zk\t1\t" + name +
                            "\nJan 5 2024 10:00:00.300000\t" + pid +
                            "\tFunction Return\tm.zkc\tx.zk\t1\t" + name + "\n";
    dir_.Write("nul.log", log);
    const std::string expected =
        "Process 7\n"
        "cumulative       self             fastest    slowest\n"
        "   seconds    seconds    calls       call       call name (file)\n"
        "    0.3000     0.3000        1   0.300000   0.300000 A\n"
        "\n";
    ToolResult r = Run({"-F", "nul.log"});
    EXPECT_EQ(expected, r.out);
    EXPECT_EQ("", r.err);
    EXPECT_EQ(0, r.exit_code);
    r = Run({"-F", "-o", "out.txt", "nul.log"});
    EXPECT_EQ(0, r.exit_code);
    std::string with_cr;
    // The file holds the same text, with each newline written as a carriage return and line feed.
    for (char c : expected) with_cr += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(with_cr, TempDir::Read(dir_ / "out.txt"));
}

TEST_F(ZkprofTest, RefusesToOverwriteItsLog) {
    dir_.Write("s1.log", kSampleLog);
    // "./s1.log" names the same file as the operand "s1.log" in other words. The run is refused
    // and the log left unchanged.
    ToolResult r = Run({"-o", "./s1.log", "s1.log"});
    EXPECT_EQ("zkprof: Output file './s1.log' is the input logfile\n", r.err);
    EXPECT_EQ(1, r.exit_code);
    EXPECT_EQ(kSampleLog, TempDir::Read(dir_ / "s1.log"));
    // An output path whose directory does not exist fails to open.
    r = Run({"-o", "no/such/dir/out", "s1.log"});
    EXPECT_EQ("zkprof: Unable to open 'no/such/dir/out': No such file or directory\n", r.err);
    EXPECT_EQ(1, r.exit_code);
}

}  // namespace
