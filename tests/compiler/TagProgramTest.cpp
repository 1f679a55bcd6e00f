// Tag code through the built zkc1, where files are involved: ZkINCLUDE
// (compiled in place or output as text, recursion), the IDs of ZkLOCALIZED
// made from the source path, scratch locals and labels across input files,
// and function definitions dropped by conditional compilation.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "../support/Shell.h"
#include "../support/TempDir.h"

namespace {

// Outcome of one zkc1 run. The code stays -1 and both texts stay empty when the shell line itself
// fails.
struct Result {
    std::string err;
    int code = -1;
    std::string output;  // the output file, when there is one
};

class TagProgram : public testing::Test {
   protected:
    // Runs zkc1 in the scratch directory with stdout and stderr sent to files and the exit status
    // echoed into .code. The status of std::system is then that of the echo, so a failing zkc1
    // still gives a full Result.
    Result Zkc1(const std::string& arguments) {
        std::string line = "cd " + ShellQuote(dir_.Path()) + " && '" ZKC1_PATH "' " + arguments +
                           " >.stdout 2>.stderr; echo $? >.code";
        Result result;
        // Only a failure of the shell line lands here; the Result keeps its defaults, with code
        // -1.
        if (std::system(line.c_str()) != 0) return result;
        result.err = TempDir::Read(dir_ / ".stderr");
        result.code = std::atoi(TempDir::Read(dir_ / ".code").c_str());
        if (TempDir::Exists(dir_ / "out.zka")) result.output = TempDir::Read(dir_ / "out.zka");
        // The output is removed after reading so that the next run in the same test cannot see a
        // stale out.zka; IncludeFailures depends on this when it expects an empty output on every
        // case.
        std::remove((dir_ / "out.zka").c_str());
        return result;
    }

    TempDir dir_;
};

// A compiled include switches sourcefile to inc.zks and back to s_0. An INTERPRET="off" include
// becomes one string constant written with out, its tag text left as is, while literal text uses
// out_comp. An empty raw file still gives an empty constant, and the self-closing form works like
// the other.
TEST_F(TagProgram, IncludeCompilesInPlaceOrOutputsText) {
    dir_.Write("inc.zks", "<ZkEVAL EXPR=\"{1}\">");
    // The explicit length of 11 keeps the NUL and the bytes after it. In the output these come
    // back as escapes together with the quote and the backslash.
    dir_.Write("raw.txt", std::string("x<ZkIF>\0y\"\\", 11));
    dir_.Write("empty.txt", "");
    dir_.Write("m.zks",
               "A<ZkINCLUDE FILE=\"inc.zks\">B<ZkINCLUDE FILE=\"raw.txt\" INTERPRET=\"off\">"
               "<ZkINCLUDE FILE=\"empty.txt\" INTERPRET=\"off\"/>C");
    Result result = Zkc1("-o out.zka m.zks");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.output,
              "\n.string\ts_0\t\"m.zks\"\n\tsourcefile\ts_0\n.string\ts_1\t\"A\"\n\tpushc\ts_"
              "1\n\tout_comp"
              "\n.string\ts_2\t\"inc.zks\"\n\tsourcefile\ts_"
              "2\n\tlineno\t1\n\tpushi\t1\n\tout\n\tsourcefile\ts_0"
              "\n.string\ts_3\t\"B\"\n\tpushc\ts_3\n\tout_comp\n.string\ts_4\t\"x<ZkIF>"
              "\\00y\\22\\5c\"\n\tpushc\ts_4"
              "\n\tout\n.string\ts_5\t\"\"\n\tpushc\ts_5\n\tout\n.string\ts_6\t\"C\"\n\tpushc\ts_"
              "6\n\tout_comp"
              "\n; end of compiled file\n");
}

TEST_F(TagProgram, IncludeFailures) {
    dir_.Write("a.zks", "<ZkINCLUDE FILE=\"b.zks\">");
    dir_.Write("b.zks", "<ZkINCLUDE FILE=\"a.zks\">");
    dir_.Write("s.zks", "<ZkINCLUDE FILE=\"s.zks\">");
    // Both lines name a missing file, so the expected errors show that compilation goes on after
    // the first failed include, in both modes.
    dir_.Write("n.zks",
               "<ZkINCLUDE FILE=\"nope.zks\">\n<ZkINCLUDE FILE=\"nope.zks\" INTERPRET=\"off\">");
    struct Case {
        const char* source;
        const char* err;
    } cases[] = {
        // A file that includes itself through another is refused at the second level.
        {"a.zks",
         "In file included from a.zks at line 1\nb.zks:1: CE_185: Recursive ZkINCLUDE detected\n"},
        // A file that includes itself is loaded once and refused the second time.
        {"s.zks",
         "In file included from s.zks at line 1\ns.zks:1: CE_185: Recursive ZkINCLUDE detected\n"},
        {"n.zks",
         "n.zks:1: CE_186: ZkINCLUDE cannot open file 'nope.zks': No such file or directory\n"
         "n.zks:2: CE_186: ZkINCLUDE cannot open file 'nope.zks': No such file or directory\n"},
    };
    // Each failing case must exit with 1 and leave no out.zka behind.
    for (const Case& c : cases) {
        Result result = Zkc1(std::string("-o out.zka ") + c.source);
        EXPECT_EQ(result.err, c.err) << c.source;
        EXPECT_EQ(result.code, 1) << c.source;
        EXPECT_EQ(result.output, "") << c.source;
    }
}

TEST_F(TagProgram, LocalizedIdsFromThePath) {
    dir_.Write("t.zks",
               "<ZkLOCALIZED><ZkLOCALIZED-TEXT LANGUAGE=\"en\">A</ZkLOCALIZED-TEXT></ZkLOCALIZED>"
               "<ZkLOCALIZED><ZkLOCALIZED-TEXT LANGUAGE=\"en\">B</ZkLOCALIZED-TEXT></ZkLOCALIZED>"
               "<ZkLOCALIZED ID=\"t.zks-0\"><ZkLOCALIZED-TEXT "
               "LANGUAGE=\"en\">C</ZkLOCALIZED-TEXT></ZkLOCALIZED>");
    Result result = Zkc1("-o out.zka t.zks");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(
        result.output,
        "\n.string\ts_0\t\"t.zks\"\n\tsourcefile\ts_0\n.localized\t\"en\"\t\"t.zks-0\"\t\"A\""
        "\n.string\ts_1\t\"t.zks-0\"\n\tlineno\t1\n\tlocalize\ts_1\n.localized\t\"en\"\t\"t.zks-"
        "1\"\t\"B\""
        "\n.string\ts_2\t\"t.zks-1\"\n\tlocalize\ts_2\n.localized\t\"en\"\t\"t.zks-0-2\"\t\"C\""
        "\n.string\ts_3\t\"t.zks-0-2\"\n\tlocalize\ts_3\n; end of compiled file\n");
}

// The same source is compiled twice in one run. Each file's `l.i++` gets a scratch local, and each
// `ZkWHILE` gets a start label.
TEST_F(TagProgram, ScratchLocalsAndLabelsAcrossFiles) {
    const std::string source = "<ZkEVAL EXPR=\"{l.i++}\"><ZkWHILE EXPR=\"{l.i}\"></ZkWHILE>";
    dir_.Write("one.zks", source);
    dir_.Write("two.zks", source);
    Result result = Zkc1("-C 5.0 -o out.zka one.zks two.zks");
    EXPECT_EQ(result.err, "");
    // Each file has its own "incdec" local (the digest of its path); labels
    // are numbered through the whole run.
    EXPECT_NE(
        result.output.find(".local\tl_1\t\"__scratch:incdec_0:09a46ec07a9d5fc13eb71703b871dd82\""),
        std::string::npos);
    EXPECT_NE(
        result.output.find(".local\tl_2\t\"__scratch:incdec_0:fb735cae98cb29df97c7b858a3276fb3\""),
        std::string::npos);
    // Label numbers run on across files: the second file's loop gets L_start_2 rather than a
    // second L_start_1.
    EXPECT_NE(result.output.find("L_start_1:"), std::string::npos);
    // The second file's local l_2 is declared right after the switch to its source name s_1, not
    // before.
    EXPECT_NE(result.output.find("\n\tsourcefile\ts_1\n.local\tl_2"), std::string::npos);
    EXPECT_NE(result.output.find("L_start_2:"), std::string::npos);
}

// Because X is never defined, the ZkIFDEF block is false. With DEBUG_ZIRK_COMPILER defined, the
// run expects three CW_14 notes around the discarded function, and the output holds no code for f.
TEST_F(TagProgram, FunctionInDroppedCode) {
    dir_.Write("d.zks", "<ZkIFDEF NAME=\"X\"><ZkFUNCTION NAME=\"f\"></ZkFUNCTION></ZkIFDEF>");
    Result result = Zkc1("-D DEBUG_ZIRK_COMPILER -o out.zka d.zks");
    EXPECT_EQ(result.err,
              "d.zks:1: CW_14: Code generation suspending (entering false ZkIFDEF block)\n"
              "d.zks:1: CW_14: Discarding function definition f\n"
              "d.zks:1: CW_14: Code generation restarting\n");
    EXPECT_EQ(
        result.output,
        "\n.string\ts_0\t\"d.zks\"\n\tsourcefile\ts_0\n\tlineno\t1\n; end of compiled file\n");
}

}  // namespace
