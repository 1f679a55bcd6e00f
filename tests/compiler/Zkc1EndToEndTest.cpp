// End to end: runs the built zkc1 in a scratch directory on small sources and
// compares standard output, standard error, the exit code and the output
// file exactly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#ifdef ZKASM_PATH
#include "tests/assembler/CompiledFileChecker.h"
#include "tests/support/ScratchDevice.h"
#include "tests/support/Shell.h"
#endif

namespace fs = std::filesystem;

namespace {

// Expected --help text, compared exactly. Its first "zkc1" is the program name, which the
// long-name test replaces.
const char kUsage[] =
    "Usage: zkc1 [options] file...\n"
    "Options:\n"
    "  --help           Display this information\n"
    "  --version        Display version number and exit\n"
    "  -b <file>        Search .DLL/.so <file> for unresolved function calls\n"
    "  -w <warning>     Suppress warning <warning>\n"
    "  -W <warning>     Enable otherwise supressed warning <warning>\n"
    "  -X <warning>     Abort compilation on warning <warning>\n"
    "  -o <file>        Place output in <file>\n"
    "  -C <version>     Generate code compatible with <version>\n"
    "  -p <level>       Warn on various pedantic syntax issues\n"
    "  -P <level>       Error on various pedantic syntax issues\n"
    "  -d               Generate pseudo-C code suitable for use with Doxygen\n"
    "  -L               Generate a list of line numbers containing code\n"
    "  -D <token>       Define a value for use in ZkIFDEF and ZkIFNDEF\n"
    "  -O <bytes>       Obfuscate constants by splitting them into <bytes> bytes\n"
    "  -f               Enable whitespace compression by default for functions\n"
    "  -F               Disable text and html output by default for functions\n"
    "  -A               Make access private by default for functions\n"
    "\n"
    "<warning> may be one of:\n"
    "  - One or more warning ids, separated by commas\n"
    "  - The keyword \"all\", which indicates all warnings\n"
    "\n"
    "<level> may be one or a comma separated list of the following:\n"
    "    scope     Warn or error on unscoped variables.\n"
    "    lock      Warn or error on ZkFUNCTIONRETURN inside ZkLOCKFILE.\n"
    "    capture   Warn or error on ZkFUNCTIONRETURN inside ZkCAPTURE.\n"
    "    async     Warn or error on ZkFUNCTIONRETURN inside ZkASYNC.\n"
    "  or\n"
    "    all       All of the above options.\n";

// The end of the warning-list error. The rejected value, quoted, comes between the fixed start of
// the message and this text.
const char kWarningList[] =
    "'.  Must be 'all' or comma separated list of values between 1 and 99\n";

// The end of the pedantic-option error. The rejected list entry comes directly before it.
const char kPedantic[] = "'.  Must be 'all' or type 'zkc --help' for list of valid options.\n";

struct Result {
    std::string out;
    std::string err;
    int exit_code;
};

// SetUp writes a.zk as a valid default input. The CommandLine test checks after every case that
// this file is unchanged.
class Zkc1Test : public testing::Test {
   protected:
    void SetUp() override {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() /
               (std::string("zkc1_") + info->name() + "_" + std::to_string(std::random_device()()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // This content is compared again after each CommandLine case, so it must not be changed
        // without updating that check.
        Write("a.zk", "<ZkCLOSE NAME=\"db\">");
    }
    void TearDown() override { fs::remove_all(dir_); }

    void Write(const std::string& name, const std::string& text) {
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    bool Exists(const std::string& name) { return fs::exists(dir_ / name); }

    // Runs zkc1 with `arguments`; `redirections` (shell words such as "3<>inc.zk") come after
    // those of standard output and error, so they may take their place.
    Result Run(const std::vector<std::string>& arguments, const std::string& redirections = "") {
        std::string command = "cd " + ShellQuote(dir_.string()) + " && " + ShellQuote(ZKC1_PATH);
        for (const std::string& a : arguments) command += " " + ShellQuote(a);
        // The shell applies redirections from left to right, so extra ones placed after ">.stdout
        // 2>.stderr" can take their place. For example, "1<>inc.zk" sends standard output to
        // inc.zk instead of .stdout.
        command += " >.stdout 2>.stderr " + redirections + "; echo $? >.exit";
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

// The usage names the program as it was started, however long its name.
TEST_F(Zkc1Test, UsageTakesALongProgramNameWhole) {
    // bash -c receives ZKC1_PATH as $0, and exec -a starts it with the 600-character name as its
    // program name.
    const std::string name(600, 'z');
    std::string command = "cd " + ShellQuote(dir_.string()) + " && bash -c 'exec -a " + name +
                          " \"$0\" --help' " + ShellQuote(ZKC1_PATH) + " >.stdout";
    ASSERT_EQ(0, std::system(command.c_str()));
    std::string expected = kUsage;
    // Only the first "zkc1" in the usage, the one in its "Usage:" line, is the program name, so
    // only that one is replaced.
    expected.replace(expected.find("zkc1"), 4, name);
    EXPECT_EQ(expected, ReadFileText(dir_ / ".stdout"));
}

// These cases pin down the parsing rules. "-oX" takes X as the output name, which leaves no input.
// "-C abc" is reported as version 0. "-p scope," shows an empty entry as ''. "-P scope,all"
// rejects all inside a list. "--help -q" still prints the usage but fails.
TEST_F(Zkc1Test, CommandLine) {
    const std::string help = kUsage;
    struct Case {
        std::vector<std::string> arguments;
        std::string out;
        std::string err;
        int exit_code;
    } cases[] = {
        {{"--help"}, help, "", 0},
        {{"--help", "a.zk"}, help, "", 0},
        {{"--version"}, "5.52\n", "", 0},
        {{}, "", "zkc1: No input file specified\n", 1},
        {{"-d"}, "", "zkc1: No input file specified\n", 1},
        {{"-"}, "", "zkc1: No input file specified\n", 1},
        {{"-d", "-L", "a.zk"}, "", "zkc1: Only one of -d or -L may be specified\n", 1},
        {{"-dL", "a.zk"}, "", "zkc1: Only one of -d or -L may be specified\n", 1},
        {{"-q", "a.zk"}, "", "zkc1: Invalid option '-q'\n", 1},
        {{"--foo", "a.zk"}, "", "zkc1: Invalid option '--foo'\n", 1},
        {{"--", "a.zk"}, "", "zkc1: Invalid option '--'\n", 1},
        {{"--Help"}, "", "zkc1: Invalid option '--Help'\n", 1},
        {{"--help", "-q"}, help, "zkc1: Invalid option '-q'\n", 1},
        {{"a.zk", "-o"}, "", "zkc1: Option '-o' must come before the input files\n", 1},
        {{"-o"}, "", "zkc1: Option '-o' requires an argument\n", 1},
        {{"-oX"}, "", "zkc1: No input file specified\n", 1},
        {{"-oX", "missing.zk"},
         "",
         "zkc1: Unable to open 'missing.zk': No such file or directory\n",
         1},
        {{"-oa.zk", "a.zk"}, "", "zkc1: Output file 'a.zk' is the same as input file 'a.zk'\n", 1},
        {{"-C", "3.99", "a.zk"}, "", "zkc1: Invalid engine version number 3.99\n", 1},
        {{"-C", "5.53", "a.zk"}, "", "zkc1: Invalid engine version number 5.53\n", 1},
        {{"-C", "abc", "a.zk"}, "", "zkc1: Invalid engine version number 0\n", 1},
        {{"-C", "nan", "a.zk"}, "", "zkc1: Invalid engine version number 0\n", 1},
        {{"-C", "6", "a.zk"}, "", "zkc1: Invalid engine version number 6\n", 1},
        {{"-O", "0", "a.zk"}, "", "zkc1: Invalid value for obfuscation bytes\n", 1},
        {{"-O", "-3", "a.zk"}, "", "zkc1: Invalid value for obfuscation bytes\n", 1},
        {{"-O", "abc", "a.zk"}, "", "zkc1: Invalid value for obfuscation bytes\n", 1},
        {{"-w", "100", "a.zk"},
         "",
         std::string("zkc1: Invalid list of warning numbers '100") + kWarningList,
         1},
        {{"-w", "0", "a.zk"},
         "",
         std::string("zkc1: Invalid list of warning numbers '0") + kWarningList,
         1},
        {{"-w", "1,,2", "a.zk"},
         "",
         std::string("zkc1: Invalid list of warning numbers '1,,2") + kWarningList,
         1},
        {{"-W", "1,x", "a.zk"},
         "",
         std::string("zkc1: Invalid list of warning numbers '1,x") + kWarningList,
         1},
        {{"-X", "1,", "a.zk"},
         "",
         std::string("zkc1: Invalid list of warning numbers '1,") + kWarningList,
         1},
        {{"-p", "foo", "a.zk"},
         "",
         std::string("zkc1: Invalid pedantic option 'foo") + kPedantic,
         1},
        {{"-p", "scope,", "a.zk"},
         "",
         std::string("zkc1: Invalid pedantic option '") + kPedantic,
         1},
        {{"-P", "scope,all", "a.zk"},
         "",
         std::string("zkc1: Invalid pedantic option 'all") + kPedantic,
         1},
        {{"missing.zk"}, "", "zkc1: Unable to open 'missing.zk': No such file or directory\n", 1},
        {{"-b", "nope.so", "a.zk"},
         "",
         "zkc1: Unable to register .DLL/.so 'nope.so': ./nope.so: cannot open shared object file: "
         "No such file or "
         "directory\n",
         1},
        {{"."}, "", "zkc1: Unable to open '.': Is a directory\n", 1},
        {{"-o", "no/dir/x.zka", "a.zk"},
         "",
         "zkc1: Unable to create 'no/dir/x.zka': No such file or directory\n",
         1},
        {{"-o", "a.zk", "a.zk"},
         "",
         "zkc1: Output file 'a.zk' is the same as input file 'a.zk'\n",
         1},
    };
    // Every case is a failure or a help or version request, so none may create output.zka or alter
    // a.zk, the default input.
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.arguments) line += " " + a;
        Result result = Run(c.arguments);
        EXPECT_EQ(c.out, result.out) << "zkc1" << line;
        EXPECT_EQ(c.err, result.err) << "zkc1" << line;
        EXPECT_EQ(c.exit_code, result.exit_code) << "zkc1" << line;
        EXPECT_FALSE(Exists("output.zka")) << "zkc1" << line;
        // This covers the cases that name a.zk as the output, which must be refused before
        // anything is written to it.
        EXPECT_EQ(ReadFileText(dir_ / "a.zk"), "<ZkCLOSE NAME=\"db\">") << "zkc1" << line;
    }
}

TEST_F(Zkc1Test, AcceptedOptionValues) {
    // These values are accepted: "-O 4x" with trailing text, "-w 0x10" in hex (16, inside 1 to
    // 99), "ALL" and "SCOPE" in upper case, and the three flags -f, -F and -A together.
    const std::vector<std::vector<std::string>> accepted = {
        {"-C", "4"},     {"-C", "5.52"},  {"-O", "4x"},         {"-w", "0x10"}, {"-w", "ALL"},
        {"-W", "50,51"}, {"-p", "SCOPE"}, {"-P", "scope,lock"}, {"-p", "all"},  {"-f", "-F", "-A"},
    };
    for (const auto& options : accepted) {
        std::vector<std::string> arguments = options;
        arguments.push_back("a.zk");
        Result result = Run(arguments);
        EXPECT_EQ(result.err, "") << options[0];
        EXPECT_EQ(result.exit_code, 0) << options[0];
        EXPECT_TRUE(Exists("output.zka")) << options[0];
    }
}

#ifdef BUILTIN_FIXTURE_PATH
// This test is built only when the build supplies BUILTIN_FIXTURE_PATH, the path of a builtin
// library.
TEST_F(Zkc1Test, BuiltinLibraryLoads) {
    Result result = Run({"-b", BUILTIN_FIXTURE_PATH, "a.zk"});
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_code, 0);
}
#endif

TEST_F(Zkc1Test, FailuresLeaveNoOutput) {
    Write("bad.zk", "<ZkCOMMENT>never closed");
    // a.zk compiles, but the second input cannot be opened, so the whole run writes no output.
    Result second = Run({"a.zk", "missing.zk"});
    EXPECT_EQ(second.err, "zkc1: Unable to open 'missing.zk': No such file or directory\n");
    EXPECT_EQ(second.exit_code, 1);
    EXPECT_FALSE(Exists("output.zka"));

    // The comment is never closed, so the file ends inside it and the run fails with CE_101 before
    // any x.zka is left behind.
    Result error = Run({"-o", "x.zka", "bad.zk"});
    EXPECT_EQ(error.err, "bad.zk:1: CE_101: Found end of file when looking for </ZkCOMMENT>\n");
    EXPECT_EQ(error.exit_code, 1);
    EXPECT_FALSE(Exists("x.zka"));

    // A device named as the output is never removed.
    if (!MakeScratchDevice(dir_ / "null", ScratchDevice::kNull)) {
        GTEST_SKIP() << "mknod is not permitted here; the device case did not run";
    }
    Result device = Run({"-o", "null", "bad.zk"});
    EXPECT_EQ(device.exit_code, 1);
    // The failed run must leave the device named as its output in place, still a character device.
    EXPECT_TRUE(fs::is_character_file(dir_ / "null"));
}

// A file the source includes is an input as the source is: an output that leads to it, by its
// name or another, also through a descriptor the shell opened on it (for reading and writing, or
// for appending), is refused and the file stays as it was, compiled or taken as text: neither
// cut nor written, nothing made beside it.
TEST_F(Zkc1Test, AnIncludedFileIsNeverTheOutput) {
    // The hard link and the symbolic link give inc.zk two more names. page.zk includes it as code,
    // and text.zk includes it as text.
    const std::string included = "included <ZkEVAL EXPR=\"{1}\">\n";
    Write("inc.zk", included);
    fs::create_hard_link(dir_ / "inc.zk", dir_ / "hard.zk");
    fs::create_symlink("inc.zk", dir_ / "soft.zk");
    Write("page.zk", "<ZkINCLUDE FILE=\"inc.zk\"/>");
    Write("text.zk", "<ZkINCLUDE FILE=\"inc.zk\" INTERPRET=\"off\">");
    const struct {
        const char* output;
        const char* redirections;
    } cases[] = {
        {"inc.zk", ""},
        {"hard.zk", ""},
        {"soft.zk", ""},
        {"/dev/fd/3", "3<>inc.zk"},
        {"/dev/fd/3", "3>>inc.zk"},
        {"/proc/self/fd/3", "3<>inc.zk"},
        {"/dev/stdout", "1<>inc.zk"},
        {"/dev/stdout", ">>inc.zk"},
        {"/dev/stdout", "1<>soft.zk"},
    };
    for (const auto& c : cases) {
        for (const char* source : {"page.zk", "text.zk"}) {
            SCOPED_TRACE(std::string(c.output) + " " + c.redirections + " " + source);
            Result result = Run({"-o", c.output, source}, c.redirections);
            EXPECT_EQ(result.err, std::string(source) +
                                      ":1: CE_186: ZkINCLUDE cannot open file 'inc.zk': it is "
                                      "the output file\n");
            EXPECT_EQ(result.exit_code, 1);
            // Beyond the error, the run must leave no trace: inc.zk is unchanged, soft.zk is still
            // a link, and inc.zk still has its two names.
            EXPECT_EQ(ReadFileText(dir_ / "inc.zk"), included);
            EXPECT_TRUE(fs::is_symlink(dir_ / "soft.zk"));
            EXPECT_EQ(fs::hard_link_count(dir_ / "inc.zk"), 2u);
            // The six entries are a.zk, inc.zk, hard.zk, soft.zk, page.zk and text.zk, so no
            // temporary file may be left beside them.
            EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 6);
        }
    }
}

// A regular file named through a descriptor takes the whole output once the run has succeeded,
// as after the truncation of the shell and gcc: its old bytes are gone, also where they were
// more and where the descriptor was opened for appending. A run that fails leaves it as it was.
TEST_F(Zkc1Test, AFileNamedThroughADescriptorTakesTheOutputOnlyAtTheEnd) {
    Write("good.zk", "hello <ZkEVAL EXPR=\"{1+2}\">\n");
    Write("bad.zk", "hello <ZkINCLUDE FILE=\"missing.zk\"/>\n");
    // The expected text comes from an ordinary -o run and is then removed, leaving the directory
    // with its usual files.
    Result made = Run({"-o", "expected.zka", "good.zk"});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    const std::string expected = ReadFileText(dir_ / "expected.zka");
    fs::remove(dir_ / "expected.zka");
    // Longer than the output, so that a copy that kept the old length shows.
    const std::string old(4 * expected.size(), 'o');
    const struct {
        const char* output;
        const char* redirections;
    } cases[] = {
        {"/dev/fd/3", "3<>out.zka"},       {"/dev/fd/3", "3>>out.zka"},
        {"/proc/self/fd/3", "3<>out.zka"}, {"/dev/stdout", "1<>out.zka"},
        {"/dev/stdout", ">>out.zka"},
    };
    for (const auto& c : cases) {
        for (bool succeed : {true, false}) {
            SCOPED_TRACE(std::string(c.output) + " " + c.redirections +
                         (succeed ? " success" : " failure"));
            // out.zka is rewritten before each run, so every case starts from the same old
            // content.
            Write("out.zka", old);
            Result result = Run({"-o", c.output, succeed ? "good.zk" : "bad.zk"}, c.redirections);
            EXPECT_EQ(result.err, succeed ? ""
                                          : "bad.zk:1: CE_186: ZkINCLUDE cannot open file "
                                            "'missing.zk': No such file or directory\n");
            EXPECT_EQ(result.exit_code, succeed ? 0 : 1);
            // A successful run replaces the whole file even when the descriptor was opened for
            // appending. A failed run leaves the old bytes untouched.
            EXPECT_EQ(ReadFileText(dir_ / "out.zka"), succeed ? expected : old);
            // The four entries are a.zk, good.zk, bad.zk and out.zka.
            EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 4);
        }
    }
}

// Only a regular file is ever the output file: a device that a source is, or includes, and that
// is the output too loses nothing, and the page compiles (as gcc -S -o /dev/null compiles a file
// that includes /dev/null).
TEST_F(Zkc1Test, ADeviceReadAndWrittenIsNotTheOutputFile) {
    if (!MakeScratchDevice(dir_ / "null", ScratchDevice::kNull)) {
        GTEST_SKIP() << "mknod is not permitted here";
    }
    Write("page.zk", "<ZkINCLUDE FILE=\"null\"/>");
    Write("text.zk", "<ZkINCLUDE FILE=\"null\" INTERPRET=\"off\">");
    // "null" serves as the source itself, as well as the file that the two pages include.
    for (const char* source : {"page.zk", "text.zk", "null"}) {
        SCOPED_TRACE(source);
        Result result = Run({"-o", "null", source});
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.exit_code, 0);
        // The device stays a character device; the run neither replaces it with a regular file nor
        // removes it.
        EXPECT_TRUE(fs::is_character_file(dir_ / "null"));
    }
}

// A write to the full device fails with "No space left on device". The run must report this and
// exit with 1, not succeed silently.
TEST_F(Zkc1Test, WriteFailureIsAnError) {
    if (!MakeScratchDevice(dir_ / "full", ScratchDevice::kFull)) {
        GTEST_SKIP() << "mknod is not permitted here";
    }
    Result result = Run({"-o", "full", "a.zk"});
    EXPECT_EQ(result.err, "zkc1: Unable to write 'full': No space left on device\n");
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(fs::is_character_file(dir_ / "full"));
}

TEST_F(Zkc1Test, DiagnosticsWithTheIncludeChain) {
    Write("main.zk", "\n\n\n\n\n\n<ZkINCLUDE FILE=\"a1.zk\"/>");
    Write("a1.zk", "\n\n<ZkINCLUDE FILE=\"b1.zk\">");
    Write("b1.zk", "<ZkFOO>");
    const std::string chain =
        "In file included from a1.zk at line 3\n"
        "In file included from main.zk at line 7\n"
        "b1.zk:1: CW_8: Tag name 'ZkFOO' may be a misspelled or obsolete Zirk Script tag\n";
    Result warned = Run({"main.zk"});
    EXPECT_EQ(warned.err, chain);
    EXPECT_EQ(warned.exit_code, 0);
    EXPECT_TRUE(Exists("output.zka"));

    // -X 8 makes warning 8 abort the run: the same text is printed, but the exit status is 1 and
    // x.zka is not written.
    Result aborted = Run({"-X", "8", "-o", "x.zka", "main.zk"});
    EXPECT_EQ(aborted.err, chain);
    EXPECT_EQ(aborted.exit_code, 1);
    EXPECT_FALSE(Exists("x.zka"));

    // With warning 8 also suppressed by -w, it is not reported, so -X has nothing to abort on and
    // the run succeeds.
    Result quiet = Run({"-w", "8", "-X", "8", "-o", "y.zka", "main.zk"});
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.exit_code, 0);

    Write("self.zk", "<ZkINCLUDE FILE=\"self.zk\">");
    // A file that includes itself is refused with CE_185, and the include chain names the file
    // once.
    Result recursive = Run({"-o", "z.zka", "self.zk"});
    EXPECT_EQ(recursive.err,
              "In file included from self.zk at line 1\nself.zk:1: CE_185: Recursive ZkINCLUDE "
              "detected\n");
    EXPECT_EQ(recursive.exit_code, 1);
}

TEST_F(Zkc1Test, GoldenAssemblyText) {
    struct Golden {
        // options come before the "-o golden.zka" and the name of the last file, which is the one
        // compiled.
        std::vector<std::pair<std::string, std::string>> files;  // the last one is compiled
        std::vector<std::string> options;
        std::string text;
    } goldens[] = {
        {{{"t.zk",
           "Hello <b class=\"x\">world</b><!-- note -->\n<ZkCOMMENT>not output</ZkCOMMENT>bye"}},
         {},
         "\n.string\ts_0\t\"t.zk\"\n\tsourcefile\ts_0"
         "\n.string\ts_1\t\"Hello \"\n\tpushc\ts_1\n\tout_comp"
         "\n.string\ts_2\t\"<b class=\\22x\\22>\"\n\tpushc\ts_2\n\tout"
         "\n.string\ts_3\t\"world\"\n\tpushc\ts_3\n\tout_comp"
         "\n.string\ts_4\t\"</b>\"\n\tpushc\ts_4\n\tout"
         "\n.string\ts_5\t\"<!--\"\n\tpushc\ts_5\n\tout"
         "\n.string\ts_6\t\" note -->\"\n\tpushc\ts_6\n\tout"
         "\n.string\ts_7\t\"\n\"\n\tpushc\ts_7\n\tout_comp"
         "\n.string\ts_8\t\"bye\"\n\tpushc\ts_8\n\tout_comp"
         "\n\tlineno\t2\n; end of compiled file\n"},
        {{{"asm.zk", "<ZkEXIT>\n<ZkASSEMBLY>\n\tnoop\n</ZkASSEMBLY><ZkEXIT>"}},
         {},
         "\n.string\ts_0\t\"asm.zk\"\n\tsourcefile\ts_0\n\tlineno\t1\n\texit"
         "\n.string\ts_1\t\"\n\"\n\tpushc\ts_1\n\tout_comp"
         "\n\tlineno\t4\n\n\tnoop\n\n\n\tsourcefile\ts_0\n\tlineno\t4\n\texit\n; end of compiled "
         "file\n"},
        {{{"inc.zk", "<ZkEXIT>"},
          {"m.zk", "<ZkINCLUDE FILE=\"inc.zk\"/><ZkINCLUDE FILE=\"inc.zk\" INTERPRET=\"off\">"}},
         {},
         "\n.string\ts_0\t\"m.zk\"\n\tsourcefile\ts_0"
         "\n.string\ts_1\t\"inc.zk\"\n\tsourcefile\ts_1\n\tlineno\t1\n\texit\n\tsourcefile\ts_0"
         "\n.string\ts_2\t\"<ZkEXIT>\"\n\tpushc\ts_2\n\tout\n; end of compiled file\n"},
        {{{"db.zk", "<ZkOPEN NAME=\"d\" DATABASE=\"x.dbf\">\n<ZkTRANSACT NAME=\"d\"/>"}},
         {"-C", "5"},
         "\n.string\ts_0\t\"db.zk\"\n\tsourcefile\ts_0"
         "\n.string\ts_1\t\"d\"\n.string\ts_2\t\"x.dbf\"\n\tlineno\t1\n\tpushc\ts_1\n\tpushc\ts_2"
         "\n.string\ts_3\t\"\"\n\tpushc\ts_3\n\tpushc\ts_3\n\tpushc\ts_3\n\tpushc\ts_3\n\tdbopen"
         "\n.string\ts_4\t\"\n\"\n\tpushc\ts_4\n\tout_comp"
         "\n\tlineno\t2\n\tpushc\ts_1\n\tdbtransact\n.version\t1.5\n; end of compiled file\n"},
        {{{"set.zk",
           "<Zirk IDENT=\"v1 \\\"q\\\"\" STANDARDOUTPUTLEVEL=\"html,text,compresswhitespace\" "
           "ERROROUTPUTLEVEL=\"runtime\" ZkCALL_ERROR=\"fatal,display\" ERRORMESSAGE=\"oops\" "
           "DISABLE-LOGGING>"
           "abcdefg<ZkCOMMIT/>"}},
         {"-O", "3"},
         "\n.string\ts_0\t\"set.zk\"\n\tsourcefile\ts_0\n.ident\t\"v1 "
         "\\5c\\22q\\5c\\22\"\n\tlineno\t1"
         "\n\tstdoutput\t1\n\terroutput\t1\n\ttagerror\t14, "
         "3\n.string\ts_1\t\"oops\"\n\tpushc\ts_1\n\terrmsg"
         "\n.disable_logging\n.string\ts_2\t\"abc\"\n\tpushc\ts_2\n\tout_comp\n.string\ts_"
         "3\t\"def\"\n\tpushc\ts_3"
         "\n\tout_comp\n.string\ts_4\t\"g\"\n\tpushc\ts_4\n\tout_comp\n.string\ts_"
         "5\t\"\"\n\tpushc\ts_5"
         "\n\tdbcommit\n.version\t1.2\n; end of compiled file\n"},
    };
    for (const Golden& golden : goldens) {
        for (const auto& file : golden.files) Write(file.first, file.second);
        std::vector<std::string> arguments = golden.options;
        // The options are placed first because zkc1 refuses -o when it follows an input file.
        arguments.insert(arguments.end(), {"-o", "golden.zka", golden.files.back().first});
        Result result = Run(arguments);
        EXPECT_EQ(result.err, "") << golden.files.back().first;
        EXPECT_EQ(result.exit_code, 0) << golden.files.back().first;
        EXPECT_EQ(ReadFileText(dir_ / "golden.zka"), golden.text) << golden.files.back().first;
#ifdef ZKASM_PATH
        // What the compiler writes must assemble.
        std::string command = "cd " + ShellQuote(dir_.string()) + " && " + ShellQuote(ZKASM_PATH) +
                              " -o golden.zkc golden.zka";
        // The same text is then assembled with ZKASM_PATH, and the compiled file must pass
        // CheckCompiledFile with no message.
        EXPECT_EQ(std::system(command.c_str()), 0) << golden.files.back().first;
        EXPECT_EQ(CheckCompiledFile((dir_ / "golden.zkc").string()), "")
            << golden.files.back().first;
#endif
    }
}

}  // namespace
