// End to end over the five programs of the build: options come before the input files, and an
// option after a file is refused before the program writes anything; zkasm takes one input
// file only; a value glued to its option letter is that option's value. Each run checks
// standard output, standard error, the exit code and every file of the scratch directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/Shell.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

const char kLog[] = "Jan 5 2024 10:00:00.000000\t7\tTrace\tt.zkc\tpage.zk\t1\n";
const char kProfile[] =
    "Jan 5 2024 10:00:00.000000\t7\tFunction Call\tt.zkc\tpage.zk\t1\tf\n"
    "Jan 5 2024 10:00:00.100000\t7\tFunction Return\tt.zkc\tpage.zk\t2\tf\n";

class OptionOrderTest : public testing::Test {
   protected:
    void SetUp() override {
        for (const char* program : {"zkc", "zkc1", "zkasm", "zkprof", "zkcov"}) {
            if (!fs::exists(Program(program))) GTEST_SKIP() << program << " is not built";
        }
        for (const char* name : {"tmp", "lib"}) fs::create_directory(dir_ / name);
        dir_.Write("page.zk", "<ZkEVAL EXPR=\"{ 1 }\">\n");
        dir_.Write("layout.zk", "text\n");
        dir_.Write("t.zka", "\tout\n");
        dir_.Write("u.zka", "\tout\n");
        dir_.Write("s.log", kLog);
        dir_.Write("p.log", kProfile);
    }

    static std::string Program(const std::string& name) {
        return std::string(ZKC_BIN_DIR) + "/" + name;
    }

    // Every file of the scratch directory with its content.
    std::map<std::string, std::string> Contents() {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(dir_.Path())) {
            files[entry.path().string()] =
                entry.is_regular_file() ? TempDir::Read(entry.path().string()) : "<directory>";
        }
        return files;
    }

    struct Result {
        std::string out;
        std::string err;
        int exit_code;
    };

    // Runs `program` in the scratch directory with the build's programs alone on PATH.
    Result Run(const std::string& program, const std::vector<std::string>& arguments) {
        std::string command =
            "cd " + ShellQuote(dir_.Path()) + " && env PATH=" + ShellQuote(ZKC_BIN_DIR) +
            " TMPDIR=" + ShellQuote(dir_ / "tmp") + " ZKC_LIB=" + ShellQuote(dir_ / "lib") + " " +
            ShellQuote(Program(program));
        for (const std::string& a : arguments) command += " " + ShellQuote(a);
        command += " >" + ShellQuote(output_ / "out") + " 2>" + ShellQuote(output_ / "err") +
                   "; echo $? >" + ShellQuote(output_ / "exit");
        EXPECT_EQ(0, std::system(command.c_str()));
        return {TempDir::Read(output_ / "out"), TempDir::Read(output_ / "err"),
                std::atoi(TempDir::Read(output_ / "exit").c_str())};
    }

    TempDir dir_;
    TempDir output_;  // the runs' streams, outside the directory that is compared
};

TEST_F(OptionOrderTest, OptionAfterAFileIsRefusedBeforeAnythingIsWritten) {
    const std::string kOptionFirst = "' must come before the input files\n";
    const std::string kOneLog = "Exactly one input logfile must be specified\n";
    struct Case {
        std::string program;
        std::vector<std::string> arguments;
        std::string err;
    } cases[] = {
        {"zkc", {"page.zk", "-c"}, "zkc: Option '-c" + kOptionFirst},
        {"zkc", {"-c", "page.zk", "layout.zk", "-o", "x.zka"}, "zkc: Option '-o" + kOptionFirst},
        {"zkc", {"page.zk", "--help"}, "zkc: Option '--help" + kOptionFirst},
        {"zkc", {"-o", "-c", "page.zk", "-"}, "zkc: Option '-" + kOptionFirst},
        {"zkc1", {"page.zk", "-o", "x.zka"}, "zkc1: Option '-o" + kOptionFirst},
        {"zkc1", {"-L", "page.zk", "layout.zk", "-d"}, "zkc1: Option '-d" + kOptionFirst},
        {"zkasm", {"t.zka", "-o", "x.zkc"}, "zkasm: Option '-o" + kOptionFirst},
        {"zkasm",
         {"-o", "x.zkc", "t.zka", "u.zka"},
         "zkasm: Only one input file may be specified\n"},
        {"zkasm", {"t.zka", "u.zka"}, "zkasm: Only one input file may be specified\n"},
        {"zkprof",
         {"s.log", "-o", "x.txt"},
         "zkprof: Option '-o" + kOptionFirst + "zkprof: " + kOneLog},
        {"zkcov",
         {"s.log", "-o", "x.txt"},
         "zkcov: Option '-o" + kOptionFirst + "zkcov: " + kOneLog},
    };
    const std::map<std::string, std::string> before = Contents();
    for (const Case& c : cases) {
        std::string line = c.program;
        for (const std::string& a : c.arguments) line += " " + a;
        Result r = Run(c.program, c.arguments);
        EXPECT_EQ("", r.out) << line;
        EXPECT_EQ(c.err, r.err) << line;
        EXPECT_EQ(1, r.exit_code) << line;
        EXPECT_EQ(before, Contents()) << line;
    }
}

// A letter that takes a value takes the rest of its argument ("-oout.zka", as gcc has it): the
// run does what the same option with its value in the next argument does, writes the same
// files with the same bytes, and leaves the sources as they were. Before, the rest was dropped
// and the option took the next argument, a source, which was then written over.
TEST_F(OptionOrderTest, ValueGluedToItsLetterIsTheOptionsValue) {
    const std::string kOneLog = "Exactly one input logfile must be specified\n";
    struct Case {
        std::string program;
        std::vector<std::string> glued;
        std::vector<std::string> apart;  // the same run with each value in an argument of its own
        std::string err;
        int exit_code;
        std::vector<std::string> written;  // the files made, all else as it was
    } cases[] = {
        {"zkc1",
         {"-oout.zka", "page.zk", "layout.zk"},
         {"-o", "out.zka", "page.zk", "layout.zk"},
         "",
         0,
         {"out.zka"}},
        {"zkc1", {"-Lox.txt", "page.zk"}, {"-L", "-o", "x.txt", "page.zk"}, "", 0, {"x.txt"}},
        {"zkc1",
         {"-Wall", "-DX", "page.zk"},
         {"-W", "all", "-D", "X", "page.zk"},
         "",
         0,
         {"output.zka"}},
        {"zkc1",
         {"-Pnone", "page.zk"},
         {"-P", "none", "page.zk"},
         "zkc1: Invalid pedantic option 'none'.  Must be 'all' or type 'zkc --help' for list of "
         "valid options.\n",
         1,
         {}},
        {"zkasm", {"-oout.zkc", "t.zka"}, {"-o", "out.zkc", "t.zka"}, "", 0, {"out.zkc"}},
        {"zkasm",
         {"-oout.zkc", "t.zka", "u.zka"},
         {"-o", "out.zkc", "t.zka", "u.zka"},
         "zkasm: Only one input file may be specified\n",
         1,
         {}},
        {"zkc", {"-oout.zkc", "page.zk"}, {"-o", "out.zkc", "page.zk"}, "", 0, {"out.zkc"}},
        {"zkc", {"-Wall", "page.zk"}, {"-W", "all", "page.zk"}, "", 0, {"page.zkc"}},
        {"zkc",
         {"-Blib", "-cdoout.h", "page.zk"},
         {"-B", "lib", "-c", "-d", "-o", "out.h", "page.zk"},
         "",
         0,
         {"out.h"}},
        // Every source in turn into the one output, the last one staying.
        {"zkc",
         {"-coout.zka", "page.zk", "layout.zk"},
         {"-c", "-o", "out.zka", "page.zk", "layout.zk"},
         "",
         0,
         {"out.zka"}},
        {"zkc",
         {"-Bmissing", "page.zk"},
         {"-B", "missing", "page.zk"},
         "zkc: Unable to locate DLLs: No such file or directory\n",
         1,
         {}},
        {"zkprof", {"-oreport.txt", "p.log"}, {"-o", "report.txt", "p.log"}, "", 0, {"report.txt"}},
        {"zkprof",
         {"-Mp999", "-oreport.txt", "p.log"},
         {"-M", "-p", "999", "-o", "report.txt", "p.log"},
         "zkprof: Nothing to output\n",
         1,
         {}},
        {"zkprof",
         {"-oreport.txt", "p.log", "s.log"},
         {"-o", "report.txt", "p.log", "s.log"},
         "zkprof: " + kOneLog,
         1,
         {}},
        {"zkcov",
         {"-b.", "-fpage.zk", "-oreport.txt", "s.log"},
         {"-b", ".", "-f", "page.zk", "-o", "report.txt", "s.log"},
         "",
         0,
         {"report.txt"}},
        {"zkcov",
         {"-p7", "-oreport.txt", "s.log", "p.log"},
         {"-p", "7", "-o", "report.txt", "s.log", "p.log"},
         "zkcov: " + kOneLog,
         1,
         {}},
    };
    const std::map<std::string, std::string> before = Contents();
    for (const Case& c : cases) {
        std::map<std::string, std::string> first;
        for (const auto* arguments : {&c.glued, &c.apart}) {
            std::string line = c.program;
            for (const std::string& a : *arguments) line += " " + a;
            Result r = Run(c.program, *arguments);
            EXPECT_EQ("", r.out) << line;
            EXPECT_EQ(c.err, r.err) << line;
            EXPECT_EQ(c.exit_code, r.exit_code) << line;
            std::map<std::string, std::string> after = Contents();
            for (const std::string& name : c.written) {
                const std::string path = dir_ / name;
                EXPECT_EQ(1u, after.erase(path)) << line << ": " << name;
            }
            EXPECT_EQ(before, after) << line;
            if (arguments == &c.glued) {
                first = Contents();
            } else {
                EXPECT_EQ(first, Contents()) << line;
            }
            for (const std::string& name : c.written) fs::remove(dir_ / name);
        }
    }
}

}  // namespace
