// Runs the built zkasm in a scratch folder and compares its standard output, standard error,
// exit code and output file exactly: the program-level errors, every assembler error, and
// byte-exact compiled files for the golden inputs, each of which also passes the checker.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "CompiledFileChecker.h"

namespace {

namespace fs = std::filesystem;

// code stays -1 when the shell command itself failed, so a broken run never matches an expected
// exit code.
struct Outcome {
    std::string out;
    std::string err;
    int code = -1;
};

// A missing file yields an empty string, because the stream fails and the iterator range is empty.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

class Zkasm : public ::testing::Test {
   protected:
    // Each test gets its own folder, named suite.test, and wipes it first so that leftovers from
    // an earlier run cannot affect the result.
    void SetUp() override {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::path(ZIRK_TEST_SCRATCH) /
               (std::string(info->test_suite_name()) + "." + info->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // The folder is kept after a failure so its files can be inspected.
        if (!HasFailure()) fs::remove_all(dir_);
    }

    // Runs zkasm with the arguments (a shell word list) in the scratch folder.
    Outcome Run(const std::string& arguments) {
        // The arguments are spliced in unquoted so the shell splits them into words. Output goes
        // to files, and echo $? records zkasm's exit status. Because echo runs last, a nonzero
        // exit from zkasm does not make system() return nonzero.
        std::string command = "cd '" + dir_.string() + "' && '" ZIRK_ZKASM "' " + arguments +
                              " >stdout.txt 2>stderr.txt; echo $? >code.txt";
        Outcome outcome;
        // A nonzero return here means the shell command as a whole failed. The outcome then keeps
        // empty streams and code -1.
        if (std::system(command.c_str()) != 0) return outcome;
        outcome.out = ReadBytes(dir_ / "stdout.txt");
        outcome.err = ReadBytes(dir_ / "stderr.txt");
        // atoi reads the status written by echo, for example "1\n" gives 1.
        outcome.code = std::atoi(ReadBytes(dir_ / "code.txt").c_str());
        return outcome;
    }

    fs::path dir_;
};

constexpr char kUsage[] =
    "Usage: zkasm [options] file...\n"
    "Options:\n"
    "  --help           Display this information\n"
    "  --version        Display version number and exit\n"
    "  -o <file>        Place output in <file>\n";

struct ProgramCase {
    const char* arguments;
    const char* out;
    const char* err;
    int code;
};

TEST_F(Zkasm, ProgramLevel) {
    // Each case gives an argument string with its exact standard output, standard error and exit
    // code. --version answers even when an input file follows it.
    const ProgramCase cases[] = {
        {"--version", "5.52\n", "", 0},
        {"--version t.zka", "5.52\n", "", 0},
        {"--help", kUsage, "", 0},
        {"", "", "zkasm: No input file specified\n", 1},
        {"-o x.zkc", "", "zkasm: No input file specified\n", 1},
        {"-x t.zka", "", "zkasm: Invalid option '-x'\n", 1},
        {"--foo t.zka", "", "zkasm: Invalid option '--foo'\n", 1},
        {"-o", "", "zkasm: Option '-o' requires an argument\n", 1},
        {"missing.zka", "", "zkasm: Unable to open 'missing.zka': No such file or directory\n", 1},
        {"-o nodir/x.zkc t.zka", "",
         "zkasm: Unable to create 'nodir/x.zkc': No such file or directory\n", 1},
        {"-o folder t.zka", "", "zkasm: Unable to create 'folder': Is a directory\n", 1},
        {"folder", "", "zkasm: Unable to open 'folder': Is a directory\n", 1},
        // One input makes one compiled file: a second is refused, not passed over.
        {"t.zka t.zka", "", "zkasm: Only one input file may be specified\n", 1},
        {"-o x.zkc t.zka missing.zka", "", "zkasm: Only one input file may be specified\n", 1},
        {"t.zka -o x.zkc", "", "zkasm: Option '-o' must come before the input files\n", 1},
    };
    for (const ProgramCase& c : cases) {
        SCOPED_TRACE(c.arguments);
        // The default output file is removed before each case so that the existence check below
        // reflects this case alone.
        fs::remove(dir_ / "output.zkc");
        // t.zka and the folder are recreated before every case, so a case that could damage them
        // does not leak into the next.
        WriteBytes(dir_ / "t.zka", "\tout\n");
        fs::create_directories(dir_ / "folder");
        Outcome outcome = Run(c.arguments);
        EXPECT_EQ(outcome.out, c.out);
        EXPECT_EQ(outcome.err, c.err);
        EXPECT_EQ(outcome.code, c.code);
        // No case in this table may write a compiled file, whether to the default name, to the -o
        // target, or into a created folder.
        EXPECT_FALSE(fs::exists(dir_ / "output.zkc"));
        EXPECT_FALSE(fs::exists(dir_ / "x.zkc"));
        EXPECT_FALSE(fs::exists(dir_ / "nodir"));
        // No temporary file is left behind.
        for (const auto& entry : fs::directory_iterator(dir_)) {
            // Names containing ".tmp." are treated as temporary files left behind by the run.
            EXPECT_EQ(entry.path().string().find(".tmp."), std::string::npos) << entry.path();
        }
    }
}

struct ErrorCase {
    const char* input;
    const char* err;  // without the leading "t.zka:"
};

// Each assembly error stops the run with one line, exit code 1 and no output file; an
// earlier output stays as it was.
TEST_F(Zkasm, AssemblerErrors) {
    const ErrorCase cases[] = {
        {".function e external\n\tret\n",
         "2: AE_301: Only parameter directives are valid inside an external function "
         "declaration"},
        {"\tpushc\ts_9\n", "1: AE_302: String constant identifier s_9 not found"},
        {"\tpushs\tsys_1\n", "1: AE_303: System variable identifier sys_1 not found"},
        {"\tpushg\tl_1\n", "1: AE_304: Global variable identifier l_1 not found"},
        {".function e external\n.function g\n",
         "2: AE_306: Only parameter directives are valid inside an external function "
         "declaration"},
        {".function f\n.function g\n",
         "2: AE_307: Nested internal function declarations are not allowed"},
        {".function f\n.endfunction\n.function F\n", "3: AE_308: Duplicate function: F"},
        {".endfunction\n", "1: AE_309: Found .endfunction without matching .function"},
        {".function f\n.endfunction\n.endfunction\n",
         "3: AE_309: Found .endfunction without matching .function"},
        {".parameter l_1 \"a\"\n",
         "1: AE_310: Parameter directive must be between .function and .endfunction "
         "directives"},
        {".string s_1 \"a\"\n.string s_1 \"b\"\n",
         "2: AE_311: Duplicate string identifier \"s_1\""},
        {".function f\n", "2: AE_313: Found end of file inside a .function declaration"},
        {".function f", "1: AE_313: Found end of file inside a .function declaration"},
        {"\tcall\tg\n", "2: AE_313: Unable to resolve function \"g\""},
        {".function f\n.endfunction\n\tcall\tF\n", "4: AE_313: Unable to resolve function \"F\""},
        {".foo\n", "1: AE_314: Unrecognized directive or punctuation mark: foo"},
        {".Global l_1 \"x\"\n", "1: AE_314: Unrecognized directive or punctuation mark: Global"},
        {"@\n", "1: AE_314: Unrecognized directive or punctuation mark: @"},
        {"\tfoo\n", "1: AE_315: unrecognized operation code: foo"},
        {"\n\n\n\n\n\n\tPUSHI 1\n", "7: AE_315: unrecognized operation code: PUSHI"},
        {"L1 :\n", "1: AE_315: unrecognized operation code: L1"},
        {"a:\na:\n", "2: AE_316: Duplicate label: a"},
        {",\n", "1: AE_318: Unexpected comma"},
        {"5\n", "1: AE_319: Expected label, directive, or operator, found a number: 5"},
        {"\"x\"\n", "1: AE_320: Expected label, directive, or operator, found a quoted string"},
        {"\tpushi\n", "1: AE_321: Expected an immediate value (symbol or number)"},
        {".global 5", "1: AE_321: Expected directive identifier"},
        {".function 5", "1: AE_321: Expected underscore or letter"},
        {".global l_1 x", "1: AE_322: Expected quoted string, got x"},
        {".function f\n.parameter l_1 \"a\" 5\n",
         "2: AE_323: Expected symbol 'value' or 'reference' (without quotes) for parameter "
         "type"},
        {"\ttagerror\t1 2\n", "1: AE_326: Expected comma, found 2"},
        {".function f\n.parameter l_1 \"a\" byval\n",
         "2: AE_327: Unknown parameter call type: byval"},
        {".function f Private\n", "1: AE_328: Unrecognized function qualifier \"Private\""},
        {".function f\n.parameter l_1 \"a\"\n.parameter l_1 \"b\"\n",
         "3: AE_329: Duplicate parameter identifier: l_1"},
        {".function f\n.parameter l_1 \"a\"\n.local l_2 \"A\"\n",
         "3: AE_330: Duplicate variable A"},
        {".global l_1 \"x\"\n.global l_2 \"X\"\n", "2: AE_330: Duplicate variable X"},
        {".global l_1 \"x\"\n.local l_1 \"y\"\n", "2: AE_331: Duplicate variable identifier l_1"},
        {".function f\n.local l_1 \"x\"\n.local l_1 \"y\"\n",
         "3: AE_331: Duplicate variable identifier l_1"},
        {"\tpushl\tl_1\n", "1: AE_332: Reference to local l_1 not resolvable"},
        {".global l_1 \"x\"\n.function f\n\tpushl\tl_1\n",
         "3: AE_332: Reference to local l_1 not resolvable"},
        {"\tjmp\tnowhere\n", "2: AE_333: Label nowhere not defined"},
        {"top:\n.function f\n\tjmp top\n.endfunction\n", "4: AE_333: Label top not defined"},
        // What one function declared is gone in the next.
        {".function f\nx:\n.endfunction\n.function g\n\tjmp x\n.endfunction\n",
         "6: AE_333: Label x not defined"},
        {".function f\n.local l_1 \"a\"\n.endfunction\n.function g\n\tpushl l_1\n",
         "5: AE_332: Reference to local l_1 not resolvable"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.input);
        WriteBytes(dir_ / "t.zka", c.input);
        // The pre-existing output holds known text, so the check after the run shows that a failed
        // assembly leaves it untouched.
        WriteBytes(dir_ / "out.zkc", "earlier output");
        Outcome outcome = Run("-o out.zkc t.zka");
        EXPECT_EQ(outcome.out, "");
        // Every error line is prefixed with the input file name and a colon.
        EXPECT_EQ(outcome.err, std::string("t.zka:") + c.err + "\n");
        EXPECT_EQ(outcome.code, 1);
        EXPECT_EQ(ReadBytes(dir_ / "out.zkc"), "earlier output");
    }
}

// Statements that look doubtful but assemble.
TEST_F(Zkasm, AcceptedOddities) {
    // Each input must assemble with empty standard error, exit code 0, and a compiled file on
    // which the checker reports nothing.
    const char* inputs[] = {
        "\tpushi\tfoo\n\tpushi\t1.5\n",
        ".function f private \"x\" external\n.endfunction\n",
        ".function f\n.parameter l_1 \"a\"\n.parameter l_2 \"a\"\n.endfunction\n",
        ".version\n\tout\n",
        ".function e external\n.endfunction\n\tcall e\n",
        ".function e external\n",
        "\tcall\tlater\n.function later\n.endfunction\n",
        ".function f\nx:\tjmp x\n.endfunction\n.function g\nx:\tjmp x\n.endfunction\n",
        ".function f\n.local l_1 \"a\"\n.endfunction\n.function g\n.local l_1 \"a\"\n"
        ".endfunction\n",
        ".global l_1 \"\"\n.global l_2 \"\"\n",
        "\tpushf -Infinity\n\tpushf Infinity\n\tpushf NaN\n",
    };
    for (const char* input : inputs) {
        SCOPED_TRACE(input);
        WriteBytes(dir_ / "t.zka", input);
        // The output is removed first, so the checker reads the file this run produced rather than
        // an earlier one.
        fs::remove(dir_ / "out.zkc");
        Outcome outcome = Run("-o out.zkc t.zka");
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(outcome.code, 0);
        EXPECT_EQ(CheckCompiledFile((dir_ / "out.zkc").string()), "");
    }
}

// The golden inputs assemble to the stored compiled files byte for byte.
TEST_F(Zkasm, GoldenFiles) {
    const char* names[] = {"empty",        "string",  "function", "languages", "languages_raised",
                           "one_language", "program", "crlf"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        fs::path input = fs::path(ZIRK_TEST_GOLDEN) / (std::string(name) + ".zka");
        // Each golden input is copied to one fixed name so that every case runs the same command.
        fs::copy_file(input, dir_ / "in.zka", fs::copy_options::overwrite_existing);
        Outcome outcome = Run("-o out.zkc in.zka");
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(outcome.code, 0);
        std::string produced = ReadBytes(dir_ / "out.zkc");
        std::string expected = ReadBytes(fs::path(ZIRK_TEST_GOLDEN) / (std::string(name) + ".zkc"));
        // The comparison is byte for byte against the stored compiled file, and the file must also
        // pass the checker.
        EXPECT_EQ(produced, expected);
        EXPECT_EQ(CheckCompiledFile((dir_ / "out.zkc").string()), "");
    }
}

}  // namespace
