// End to end: runs console_probe (a ConsoleApplication with the assembler's
// command line) under the name "zkasm" and compares standard output, standard
// error and the exit code exactly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/Shell.h"

namespace fs = std::filesystem;

namespace {

const char kUsage[] =
    "Usage: zkasm [options] file...\n"
    "Options:\n"
    "  --help           Display this information\n"
    "  --version        Display version number and exit\n"
    "  -o <file>        Place output in <file>\n";

struct Result {
    std::string out;
    std::string err;
    int exit_code;
};

// A scratch directory holding "zkasm" (a link to the probe) and "in.zka".
class ConsoleProbeTest : public testing::Test {
   protected:
    void SetUp() override {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() / (std::string("console_probe_") + info->name() + "_" +
                                            std::to_string(std::random_device{}()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::create_symlink(CONSOLE_PROBE_PATH, dir_ / "zkasm");
        std::ofstream(dir_ / "in.zka") << ".function main\n.endfunction\n";
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs |program| with |arguments| inside the scratch directory.
    Result Run(const std::string& program, const std::vector<std::string>& arguments) {
        std::string command = "cd " + ShellQuote(dir_.string()) + " && " + ShellQuote(program);
        for (const std::string& a : arguments) command += " " + ShellQuote(a);
        command += " >.stdout 2>.stderr; echo $? >.exit";
        EXPECT_EQ(0, std::system(command.c_str()));
        Result result{ReadFileText(dir_ / ".stdout"), ReadFileText(dir_ / ".stderr"),
                      std::atoi(ReadFileText(dir_ / ".exit").c_str())};
        fs::remove(dir_ / ".stdout");
        fs::remove(dir_ / ".stderr");
        fs::remove(dir_ / ".exit");
        return result;
    }

    fs::path dir_;
};

TEST_F(ConsoleProbeTest, CommandLineTable) {
    struct Case {
        std::vector<std::string> arguments;
        std::string out;
        std::string err;
        int exit_code;
    } cases[] = {
        {{}, "", "zkasm: No input file specified\n", 1},
        {{"-o"}, "", "zkasm: Option '-o' requires an argument\n", 1},
        {{"-x", "in.zka"}, "", "zkasm: Invalid option '-x'\n", 1},
        {{"--output=a", "in.zka"}, "", "zkasm: Invalid option '--output=a'\n", 1},
        {{"--", "in.zka"}, "", "zkasm: Invalid option '--'\n", 1},
        {{"-ofoo"}, "", "zkasm: No input file specified\n", 1},  // "foo" is -o's value
        {{"-xo", "a"}, "", "zkasm: Invalid option '-x'\n", 1},
        {{"--version"}, "5.52\n", "", 0},
        {{"--help"}, kUsage, "", 0},
        {{"--help", "-x"}, kUsage, "zkasm: Invalid option '-x'\n", 1},
        // Options end at the first operand; one after it is refused before any option acts.
        {{"--help", "in.zka", "-x"},
         "",
         "zkasm: Option '-x' must come before the input files\n",
         1},
        {{"--version", "--bogus"}, "5.52\n", "zkasm: Invalid option '--bogus'\n", 1},
        {{"--partial-line"}, "no line end", "", 0},  // flushed at the end, not lost
        {{"-o", "o.zkc", "missing.zka"},
         "",
         "zkasm: Unable to open 'missing.zka': No such file or directory\n",
         1},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.arguments) line += " " + a;
        Result result = Run("./zkasm", c.arguments);
        EXPECT_EQ(c.out, result.out) << "zkasm" << line;
        EXPECT_EQ(c.err, result.err) << "zkasm" << line;
        EXPECT_EQ(c.exit_code, result.exit_code) << "zkasm" << line;
    }
}

TEST_F(ConsoleProbeTest, OperandsAndOptionValues) {
    struct Case {
        std::vector<std::string> arguments;
        std::string written;  // the output file that must now hold the input
    } cases[] = {
        {{"-", "-o", "out.zkc", "in.zka"}, "out.zkc"},  // a lone '-' is skipped
        {{"-o", "-x", "in.zka"}, "-x"},                 // a value may begin with '-'
        {{"-o", "a.zkc", "-o", "b.zkc", "in.zka"}, "b.zkc"},
        {{"-ofoo", "in.zka"}, "foo"},  // the rest of the argument is the value
        {{"-o-x", "in.zka"}, "-x"},
    };
    std::string input = ReadFileText(dir_ / "in.zka");
    for (const Case& c : cases) {
        Result result = Run("./zkasm", c.arguments);
        EXPECT_EQ("", result.out);
        EXPECT_EQ("", result.err);
        EXPECT_EQ(0, result.exit_code) << c.written;
        EXPECT_EQ(input, ReadFileText(dir_ / c.written));
        fs::remove(dir_ / c.written);
    }
}

TEST_F(ConsoleProbeTest, ProgramNameIsTheTextAfterTheLastSeparator) {
    fs::create_directories(dir_ / "usr" / "local" / "bin");
    fs::create_symlink(CONSOLE_PROBE_PATH, dir_ / "usr" / "local" / "bin" / "zkasm");
    fs::create_symlink(CONSOLE_PROBE_PATH, dir_ / "tools\\zkasm");
    for (const std::string& program :
         {(dir_ / "usr" / "local" / "bin" / "zkasm").string(), std::string("./tools\\zkasm")}) {
        Result result = Run(program, {"-q"});
        EXPECT_EQ("zkasm: Invalid option '-q'\n", result.err) << program;
        EXPECT_EQ(1, result.exit_code);
    }
    Result result = Run(dir_ / "usr" / "local" / "bin" / "zkasm", {"--help"});
    EXPECT_EQ(kUsage, result.out);
}

}  // namespace
