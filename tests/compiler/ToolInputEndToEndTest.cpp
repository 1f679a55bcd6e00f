// End to end: zkc1, zkasm and zkc on inputs that once crashed them, overwrote their input or
// read as empty: sources that end inside tags and expressions, outputs that name the input, and
// inputs that are pipes, FIFOs, files of /proc or directories. Each case runs a shell command in
// a scratch directory and compares the exit code, the messages and the files left behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/Shell.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

struct Result {
    std::string out;
    std::string err;
    int exit_code;
};

class ToolInputTest : public testing::Test {
   protected:
    void Write(const std::string& name, const std::string& text) { dir_.Write(name, text); }
    std::string Read(const std::string& name) { return TempDir::Read(dir_ / name); }
    bool Exists(const std::string& name) { return TempDir::Exists(dir_ / name); }

    // Runs the command with $ZKC1, $ZKASM and $ZKC naming the programs and the programs'
    // directory first on PATH (zkc finds zkc1 and zkasm there).
    Result Run(const std::string& command) {
        const std::string bin = fs::path(ZKC1_PATH).parent_path().string();
        std::string line = "cd " + ShellQuote(dir_.Path()) +
                           " && export ZKC1=" + ShellQuote(ZKC1_PATH) +
                           " ZKASM=" + ShellQuote(ZKASM_PATH) + " ZKC=" + ShellQuote(ZKC_PATH) +
                           " PATH=" + ShellQuote(bin) + ":\"$PATH\" && : >.stdin && { " + command +
                           "; } >.stdout 2>.stderr <.stdin; echo $? >.exit";
        EXPECT_EQ(0, std::system(line.c_str()));
        Result result{Read(".stdout"), Read(".stderr"), std::atoi(Read(".exit").c_str())};
        fs::remove(dir_ / ".stdout");
        fs::remove(dir_ / ".stderr");
        fs::remove(dir_ / ".stdin");
        fs::remove(dir_ / ".exit");
        return result;
    }

    // Sources that zkc1 refuses: each gives exactly `err`, exit code 1 and no output file.
    template <typename Cases>
    void ExpectRefused(const Cases& cases) {
        for (const auto& c : cases) {
            Write("s.zk", c.source);
            Result result = Run("\"$ZKC1\" -o s.zka s.zk");
            EXPECT_EQ(result.err, c.err) << c.source;
            EXPECT_EQ(result.exit_code, 1) << c.source;
            EXPECT_FALSE(Exists("s.zka")) << c.source;
        }
    }

    TempDir dir_;
};

const char kPipeSource[] = "hello <ZkEVAL EXPR=\"{1+2}\">\n";

// The assembly text of kPipeSource read under the name `path`.
std::string PipeSourceText(const std::string& path) {
    return "\n.string\ts_0\t\"" + path +
           "\"\n\tsourcefile\ts_0\n.string\ts_1\t\"hello \"\n\tpushc\ts_1\n\tout_comp\n"
           "\tlineno\t1\n\tpushi\t1\n\tpushi\t2\n\tadd\n\tout\n.string\ts_2\t\"\n\"\n"
           "\tpushc\ts_2\n\tout_comp\n\tlineno\t2\n; end of compiled file\n";
}

// Sources that end inside an expression or a tag after errors: each is reported and fails, and
// no output is left behind.
TEST_F(ToolInputTest, SourcesEndingInsideExpressionsAndTags) {
    const std::string inline_bracket =
        "s.zk:1: CW_1: Unknown attribute name A\n"
        "s.zk:1: CE_168: Found \"]\" with no matching \"[\" \n"
        "s.zk:1: CE_178: Expression has too many operators\n"
        "s.zk:1: CE_179: Found \")\" when expecting \"]\"\n"
        "s.zk:1: CE_113: Internal error: Expression statistic stack is empty\n"
        "s.zk:1: CW_1: Unknown attribute name T\n"
        "s.zk:1: CE_175: Found unexpected \"\"\" in expression\n"
        "s.zk:1: CE_175: Found unexpected \"\"\" in expression on scan for end of expression.\n"
        "s.zk:1: CE_102: Found '' when looking for attribute name\n";
    const std::string unclosed_ifdef =
        "s.zk:1: CE_165: Found <ZkIFDEF> without matching </ZkIFDEF>\n";
    const struct {
        std::string source;
        std::string err;
    } cases[] = {
        {"<ZkIFDEF><ZkASSIGN A=\"{].}\"T=\"{\"R=\"{", inline_bracket + unclosed_ifdef},
        {"<ZkIFDEF><ZkEVAL A=\"{].}\"T=\"{\"R=\"{", inline_bracket + unclosed_ifdef},
        {"<ZkASSIGN A=\"{].}\"T=\"{\"R=\"{", inline_bracket},
        // The tag is cut short by an error; the include still follows it.
        {"<ZkINCLuDE FILE=\"raw.inc\"\xff<u/",
         "s.zk:1: CE_102: Found '\xff' when looking for attribute name\n"
         "s.zk:1: CE_110: Found '' when looking for close tag '>' symbol\n"},
    };
    Write("raw.inc", "included <ZkEVAL EXPR=\"{1}\">\n");
    ExpectRefused(cases);
}

// Text pending before an include is written before the included file's text.
TEST_F(ToolInputTest, TextBeforeAnIncludeStaysInOrder) {
    Write("inc.zk", "inner");
    Write("m.zk", "<b/><ZkINCLUDE FILE=\"inc.zk\">after");
    Result result = Run("\"$ZKC1\" -o m.zka m.zk");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_code, 0);
    const std::string text = Read("m.zka");
    size_t tag = text.find("\"<b/>\"");
    size_t inner = text.find("\"inner\"");
    size_t after = text.find("\"after\"");
    ASSERT_NE(tag, std::string::npos) << text;
    ASSERT_NE(inner, std::string::npos) << text;
    ASSERT_NE(after, std::string::npos) << text;
    EXPECT_LT(tag, inner);
    EXPECT_LT(inner, after);
}

// An output that is the input file is refused and the input left whole, by path, through a
// second hard link, and through zkc (whose zkasm writes from a temporary text).
TEST_F(ToolInputTest, OutputThatIsTheInputIsRefused) {
    Write("page.zk", kPipeSource);
    Result compiled = Run("\"$ZKC1\" -o a.zka page.zk");
    ASSERT_EQ(compiled.exit_code, 0) << compiled.err;
    const std::string text = Read("a.zka");
    const std::string source = Read("page.zk");
    fs::create_hard_link(dir_ / "a.zka", dir_ / "link.zka");
    fs::copy_file(dir_ / "page.zk", dir_ / "page.zkc");
    const struct {
        std::string command;
        std::string err;
        std::string file;
        std::string content;
    } cases[] = {
        {"\"$ZKASM\" -o a.zka a.zka",
         "zkasm: Output file 'a.zka' is the same as input file 'a.zka'\n", "a.zka", text},
        {"\"$ZKASM\" -o link.zka a.zka",
         "zkasm: Output file 'link.zka' is the same as input file 'a.zka'\n", "a.zka", text},
        {"\"$ZKASM\" -o ./a.zka a.zka",
         "zkasm: Output file './a.zka' is the same as input file 'a.zka'\n", "a.zka", text},
        {"\"$ZKC\" -B . -o page.zk page.zk",
         "zkc: Output file 'page.zk' is the same as input file 'page.zk'\n", "page.zk", source},
        {"\"$ZKC\" -B . page.zkc",
         "zkc: Output file 'page.zkc' is the same as input file 'page.zkc'\n", "page.zkc", source},
        {"\"$ZKC1\" -o page.zk page.zk",
         "zkc1: Output file 'page.zk' is the same as input file 'page.zk'\n", "page.zk", source},
    };
    for (const auto& c : cases) {
        Result result = Run(c.command);
        EXPECT_EQ(result.err, c.err) << c.command;
        EXPECT_EQ(result.exit_code, 1) << c.command;
        EXPECT_EQ(Read(c.file), c.content) << c.command;
    }
    // Another output still works.
    Result other = Run("\"$ZKASM\" -o b.zkc a.zka");
    EXPECT_EQ(other.err, "");
    EXPECT_EQ(other.exit_code, 0);
    EXPECT_TRUE(Exists("b.zkc"));
}

// Inputs whose size says nothing (a pipe, a FIFO) are read to their end, as a file is.
TEST_F(ToolInputTest, PipesAndFifosAreReadWhole) {
    Write("p.zk", kPipeSource);
    Result pipe = Run("cat p.zk | \"$ZKC1\" -o p.zka /dev/stdin");
    EXPECT_EQ(pipe.err, "");
    EXPECT_EQ(pipe.exit_code, 0);
    EXPECT_EQ(Read("p.zka"), PipeSourceText("/dev/stdin"));

    Result fifo = Run("mkfifo f.zk && { cat p.zk > f.zk & } && \"$ZKC1\" -o f.zka f.zk; wait");
    EXPECT_EQ(fifo.err, "");
    EXPECT_EQ(fifo.exit_code, 0);
    EXPECT_EQ(Read("f.zka"), PipeSourceText("f.zk"));

    // zkasm gives the same compiled file from a pipe and a FIFO as from the file.
    Result file = Run("\"$ZKASM\" -o file.zkc p.zka");
    ASSERT_EQ(file.exit_code, 0) << file.err;
    Result assembled =
        Run("cat p.zka | \"$ZKASM\" -o pipe.zkc /dev/stdin && mkfifo f.zka2 && "
            "{ cat p.zka > f.zka2 & } && \"$ZKASM\" -o fifo.zkc f.zka2; wait");
    EXPECT_EQ(assembled.err, "");
    EXPECT_EQ(assembled.exit_code, 0);
    const std::string compiled = Read("file.zkc");
    EXPECT_FALSE(compiled.empty());
    EXPECT_EQ(Read("pipe.zkc"), compiled);
    EXPECT_EQ(Read("fifo.zkc"), compiled);

    // An empty pipe is an empty program, as an empty file is.
    Result empty = Run("printf '' | \"$ZKC1\" -o e.zka /dev/stdin");
    EXPECT_EQ(empty.exit_code, 0) << empty.err;
}

// Included files of /proc show a size of 0 but have text; a directory gives its own error.
TEST_F(ToolInputTest, IncludedFilesOfUnknownSizeAndDirectories) {
    if (!fs::exists("/proc/self/status")) GTEST_SKIP() << "no /proc";
    Write("raw.zk", "<ZkINCLUDE FILE=\"/proc/self/status\" INTERPRET=\"off\">");
    Result raw = Run("\"$ZKC1\" -o raw.zka raw.zk");
    EXPECT_EQ(raw.err, "");
    EXPECT_EQ(raw.exit_code, 0);
    EXPECT_NE(Read("raw.zka").find("\"Name:\tzkc1\n"), std::string::npos) << Read("raw.zka");

    Write("interpreted.zk", "<ZkINCLUDE FILE=\"/proc/self/status\">");
    Result interpreted = Run("\"$ZKC1\" -o interpreted.zka interpreted.zk");
    EXPECT_EQ(interpreted.err, "");
    EXPECT_EQ(interpreted.exit_code, 0);
    EXPECT_NE(Read("interpreted.zka").find("\"Name:\tzkc1\n"), std::string::npos);

    fs::create_directory(dir_ / "d");
    const struct {
        std::string source;
        std::string err;
    } cases[] = {
        {"<ZkINCLUDE FILE=\"d\" INTERPRET=\"off\">",
         "s.zk:1: CE_218: Failed to map buffer for ZkINCLUDE file 'd': Is a directory\n"},
        {"<ZkINCLUDE FILE=\"d\">",
         "s.zk:1: CE_186: ZkINCLUDE cannot open file 'd': Is a directory\n"},
        {"<ZkINCLUDE FILE=\"none\" INTERPRET=\"off\">",
         "s.zk:1: CE_186: ZkINCLUDE cannot open file 'none': No such file or directory\n"},
    };
    ExpectRefused(cases);
}

}  // namespace
