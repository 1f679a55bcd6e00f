// End to end: zkc1 with builtin libraries (-b), conditional compilation (-D),
// the line list (-L) and the Doxygen output (-d), run in a scratch directory
// that holds copies of the fixture libraries.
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

// Captured result of one zkc1 run: its standard output, its standard error and the exit status
// that the shell recorded.
struct Result {
    std::string out;
    std::string err;
    int exit_code;
};

class Zkc1BackEndTest : public testing::Test {
   protected:
    // Each test gets its own directory, named after the test plus a random number, so that tests
    // running side by side do not share files. remove_all clears anything left behind under the
    // same name.
    void SetUp() override {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() / (std::string("zkc1_backend_") + info->name() + "_" +
                                            std::to_string(std::random_device{}()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // The fixture libraries are copied in so that bare names given to -b can be found in the
        // working directory, which is the only place a bare name is looked up.
        for (const char* library : {"ArrayBuiltins.so", "NullTableBuiltins.so",
                                    "NoTableBuiltins.so", "BoundBuiltins.so"}) {
            fs::copy_file(fs::path(ZIRK_FIXTURE_DIR) / library, dir_ / library);
        }
    }
    // Removes the scratch directory and everything the run left in it, the copied libraries
    // included.
    void TearDown() override { fs::remove_all(dir_); }

    void Write(const std::string& name, const std::string& text) {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before any later Run reads it. Binary mode writes the text byte for byte, with no
        // newline translation.
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    bool Exists(const std::string& name) { return fs::exists(dir_ / name); }
    // output.zka is the file zkc1 writes when no -o is given.
    std::string Output() { return ReadFileText(dir_ / "output.zka"); }

    // The shell first changes into the scratch directory, so relative names resolve there. It then
    // captures both streams in files and writes zkc1's exit status with echo. As a result,
    // std::system reports the echo's status, which is 0 whenever the shell itself ran.
    Result Run(const std::vector<std::string>& arguments) {
        std::string command = "cd " + ShellQuote(dir_.string()) + " && " + ShellQuote(ZKC1_PATH);
        for (const std::string& a : arguments) command += " " + ShellQuote(a);
        command += " >.stdout 2>.stderr; echo $? >.exit";
        EXPECT_EQ(0, std::system(command.c_str()));
        Result result{ReadFileText(dir_ / ".stdout"), ReadFileText(dir_ / ".stderr"),
                      std::atoi(ReadFileText(dir_ / ".exit").c_str())};
        // The capture files are removed so that they never appear among the files a test checks
        // for.
        for (const char* name : {".stdout", ".stderr", ".exit"}) fs::remove(dir_ / name);
        return result;
    }

    // Whether zkc1 compiles the source without error (tags and expressions
    // that other parts of the compiler provide).
    bool Compiles(const std::string& source) {
        // The probe writes to its own output name and then deletes it, so the test's output.zka is
        // never touched by the check.
        Write("probe.zk", source);
        Result result = Run({"-o", "probe.zka", "probe.zk"});
        fs::remove(dir_ / "probe.zka");
        return result.exit_code == 0;
    }

    fs::path dir_;
};

// Every registration failure starts with this prefix; the library name and the reason follow it.
const char kRegister[] = "zkc1: Unable to register .DLL/.so '";

// Any name that reaches the library, whether bare, relative or absolute, must give the same output
// as a source compiled with no library at all.
TEST_F(Zkc1BackEndTest, BuiltinLibraries) {
    Write("a.zk", "<ZkEXIT>");
    // A library built with the host binding registers with zkc1, which
    // exports no host functions, and loads as well.
    for (const std::string& library :
         std::vector<std::string>{"ArrayBuiltins.so", "./ArrayBuiltins.so",
                                  (dir_ / "ArrayBuiltins.so").string(), "BoundBuiltins.so"}) {
        Result result = Run({"-b", library, "a.zk"});
        EXPECT_EQ(result.exit_code, 0) << library << "\n" << result.err;
        EXPECT_EQ(Output(),
                  "\n.string\ts_0\t\"a.zk\"\n\tsourcefile\ts_0\n\tlineno\t1\n\texit\n; end of "
                  "compiled file\n");
        // Removing the output here means each iteration checks only its own file. It also lets the
        // failure loop below show that nothing was written.
        fs::remove(dir_ / "output.zka");
    }

    // When whole is false, only the start of standard error is fixed, because the rest is the
    // loader's own text, which differs from system to system.
    struct Failure {
        std::string library;
        std::string message;  // the whole message, or its start up to the system's text
        bool whole;
    } failures[] = {
        {"NullTableBuiltins.so",
         std::string(kRegister) +
             "NullTableBuiltins.so': Unable to retrieve function descriptor table\n",
         true},
        {"NoTableBuiltins.so",
         std::string(kRegister) + "NoTableBuiltins.so': Unknown symbol 'zirk_function_table': ",
         false},
        {"nope.so", std::string(kRegister) + "nope.so': ", false},
        // A bare name is looked for in the current directory only.
        {"libc.so.6", std::string(kRegister) + "libc.so.6': ", false},
    };
    for (const Failure& f : failures) {
        Result result = Run({"-b", f.library, "a.zk"});
        EXPECT_EQ(result.exit_code, 1) << f.library;
        if (f.whole) {
            EXPECT_EQ(result.err, f.message);
        } else {
            EXPECT_EQ(result.err.substr(0, f.message.size()), f.message);
            // The reason must be more than the trailing newline, so at least one character has to
            // follow the prefix.
            EXPECT_GT(result.err.size(), f.message.size() + 1) << "no reason given: " << result.err;
        }
        // output.zka was removed by the loop above, so finding it now would mean a failed
        // registration still wrote output.
        EXPECT_FALSE(Exists("output.zka")) << f.library;
    }
}

TEST_F(Zkc1BackEndTest, CallsOfBuiltinFunctions) {
    // The test is skipped, rather than failed, while expressions cannot be compiled at all.
    if (!Compiles("<ZkEVAL EXPR=\"{1}\">")) GTEST_SKIP() << "expressions do not compile yet";
    Write("t.zk", "<ZkEVAL EXPR=\"{zirk_array_max(l.a)}\">");

    Result found = Run({"-b", "ArrayBuiltins.so", "t.zk"});
    EXPECT_EQ(found.exit_code, 0) << found.err;
    const std::string declaration =
        "\n\n.function "
        "zirk_array_max\texternal\tstdoutinherit\n.parameter\tl_0\t\"array\"\treference\n."
        "endfunction"
        "\n; end of compiled file\n";
    std::string output = Output();
    // Without this assertion, a short output would make the size difference wrap around before
    // substr is called.
    ASSERT_GE(output.size(), declaration.size());
    // The declaration of the external function comes at the very end of the output, just before
    // the closing line.
    EXPECT_EQ(output.substr(output.size() - declaration.size()), declaration);

    // A failed run leaves the earlier output as it was.
    Result missing = Run({"t.zk"});
    // Without -b the call cannot be resolved, and this run's failure must not overwrite the
    // output.zka left by the successful run.
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.err,
              "t.zk:1: CE_167: Function name 'zirk_array_max' not defined nor recognized as an "
              "external function.\n");
    EXPECT_EQ(Output(), output);

    // The line list does not resolve calls.
    Result listed = Run({"-L", "t.zk"});
    EXPECT_EQ(listed.exit_code, 0) << listed.err;
    EXPECT_EQ(Output(), "1\n");
}

// The host binding's test library, whose table a host reads the same way: zkc1 finds its
// builtins, with their parameters, by name without regard to case.
TEST_F(Zkc1BackEndTest, TableOfALibraryBuiltWithTheHostBinding) {
    // ZKB_HOST_TEST_LIBRARY is copied under a bare name so that -b finds it in the working
    // directory.
    fs::copy_file(ZKB_HOST_TEST_LIBRARY, dir_ / "ZKBHostTest.so");
    Write("t.zk", "<ZkEVAL EXPR=\"{Test_Echo(l.a, l.b)}\">");
    Result found = Run({"-b", "ZKBHostTest.so", "t.zk"});
    EXPECT_EQ(found.exit_code, 0) << found.err;
    // The call is written Test_Echo, yet the declaration names it test_echo. Its second parameter
    // is passed by reference, and the first is not.
    const std::string declaration =
        "\n\n.function test_echo\texternal\tstdoutinherit\n.parameter\tl_0\t\"value\"\n"
        ".parameter\tl_1\t\"copy\"\treference\n.endfunction\n; end of compiled file\n";
    std::string output = Output();
    ASSERT_GE(output.size(), declaration.size()) << output;
    EXPECT_EQ(output.substr(output.size() - declaration.size()), declaration);

    Write("few.zk", "<ZkEVAL EXPR=\"{test_echo(l.a)}\">");
    // Calling a two-parameter builtin with one argument fails, and the earlier output stays as it
    // was.
    Result few = Run({"-b", "ZKBHostTest.so", "few.zk"});
    EXPECT_EQ(few.exit_code, 1);
    EXPECT_EQ(Output(), output);
}

TEST_F(Zkc1BackEndTest, DefinedTokensKeepAndDropBlocks) {
    Write("t.zk", "a<ZkIFDEF NAME=\"X\">b</ZkIFDEF><ZkIFNDEF NAME=\"X\">c</ZkIFNDEF>");
    const std::string head =
        "\n.string\ts_0\t\"t.zk\"\n\tsourcefile\ts_0\n.string\ts_1\t\"a\"\n\tpushc\ts_1\n\tout_"
        "comp";
    const std::string tail = "\n\tpushc\ts_2\n\tout_comp\n\tlineno\t1\n; end of compiled file\n";

    // "x" in lower case keeps the ZkIFDEF NAME="X" block, so defined tokens are matched without
    // regard to case.
    Result defined = Run({"-D", "x", "t.zk"});
    EXPECT_EQ(defined.exit_code, 0) << defined.err;
    EXPECT_EQ(Output(), head + "\n.string\ts_2\t\"b\"" + tail);

    // X is not defined in this run, so the ZkIFNDEF block is kept, and standard error shows CW_14
    // notes where generation stops and restarts.
    Result undefined = Run({"-D", "DEBUG_ZIRK_COMPILER", "t.zk"});
    EXPECT_EQ(undefined.exit_code, 0) << undefined.err;
    EXPECT_EQ(Output(), head + "\n.string\ts_2\t\"c\"" + tail);
    EXPECT_EQ(undefined.err,
              "t.zk:1: CW_14: Code generation suspending (entering false ZkIFDEF block)\n"
              "t.zk:1: CW_14: Code generation restarting\n");

    Write("open.zk", "<ZkIFDEF NAME=\"X\">");
    // The earlier output is removed so that Exists can show an unclosed ZkIFDEF writes nothing.
    fs::remove(dir_ / "output.zka");
    Result open = Run({"open.zk"});
    EXPECT_EQ(open.exit_code, 1);
    EXPECT_EQ(open.err, "open.zk:1: CE_165: Found <ZkIFDEF> without matching </ZkIFDEF>\n");
    EXPECT_FALSE(Exists("output.zka"));
}

TEST_F(Zkc1BackEndTest, LineList) {
    Write("a.zk", "<ZkEXIT>\nhello\n<ZkEXIT><ZkCLOSE NAME=\"x\">\n");
    Write("b.zk", "\n\n<ZkEXIT>\n\n\n<ZkEXIT>");
    Result one = Run({"-L", "a.zk"});
    EXPECT_EQ(one.exit_code, 0) << one.err;
    EXPECT_EQ(Output(), "1\n3\n");

    // The lines of all sources go into one list.
    Result two = Run({"-L", "-o", "both.txt", "a.zk", "b.zk"});
    EXPECT_EQ(two.exit_code, 0) << two.err;
    EXPECT_EQ(ReadFileText(dir_ / "both.txt"), "1\n3\n6\n");

    Write("bad.zk", "<ZkEXIT>\n<ZkCLOSE NAME=5px>");
    Result bad = Run({"-L", "-o", "bad.txt", "bad.zk"});
    EXPECT_EQ(bad.exit_code, 1);
    EXPECT_FALSE(Exists("bad.txt"));
}

TEST_F(Zkc1BackEndTest, Doxygen) {
    Write(
        "t.zk",
        "<ZkCOMMENT> Adds */ </ZkCOMMENT>text <b>html</b><ZkEXIT><ZkASSEMBLY> noop </ZkASSEMBLY>");
    Result comments = Run({"-d", "t.zk"});
    EXPECT_EQ(comments.exit_code, 0) << comments.err;
    EXPECT_EQ(Output(), "/* Adds * / */\n");

    if (!Compiles("<ZkFUNCTION NAME=\"f\"></ZkFUNCTION>"))
        GTEST_SKIP() << "functions do not compile yet";
    Write("f.zk",
          "<ZkCOMMENT> Adds </ZkCOMMENT><ZkFUNCTION NAME=\"Add\" PARAMETERS=\"a, b var\">"
          "<ZkCOMMENT> body </ZkCOMMENT></ZkFUNCTION><ZkFUNCTION NAME=\"f\"></ZkFUNCTION>");
    Result functions = Run({"-d", "f.zk"});
    EXPECT_EQ(functions.exit_code, 0) << functions.err;
    // "a, b var" gives a value parameter a and a variable parameter b. The comment inside the
    // function body is not output, and f with no parameters is written with two spaces between its
    // parentheses.
    EXPECT_EQ(Output(), "/* Adds */\nvalue Add( value a, variable b );\nvalue f(  );\n");
}

}  // namespace
