// CompilerFrontendApplication as a unit: default output names, the version and constant-split
// texts, and zkc1's argument order as the options build it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/ArgumentVector.h"
#include "frontend/CompilerFrontendApplication.h"
#include "tests/frontend/CommandLine.h"

namespace {

// The front end without a platform: only the option handling is exercised.
class OptionsOnly : public CompilerFrontendApplication {
   public:
    // Hands over the CommandLine's count and argument vector; each test keeps the line in scope
    // for as long as the application exists.
    explicit OptionsOnly(CommandLine& line)
        : CompilerFrontendApplication(line.Count(), line.Vector()) {}

    // The platform hooks report success without doing anything, so only option handling runs.
    const char* SystemErrorText() override { return ""; }
    const char* TemporaryDirectory() override { return "/tmp"; }
    bool LocateBuiltinLibraries() override { return true; }
    bool RunCompiler(const char*, const char*) override { return true; }
    bool RunAssembler(const char*, const char*) override { return true; }
};

// Walks the null-terminated vector and puts each argument in brackets, so an argument containing a
// space, such as "my lib/b.so", stays recognizable.
std::string Join(ArgumentVector& arguments) {
    std::string text;
    for (const char* const* a = arguments.Vector(); *a != nullptr; ++a) {
        text += std::string(text.empty() ? "" : " ") + "[" + *a + "]";
    }
    return text;
}

// The extension is replaced only when the last component has one. A dot in a directory
// ("release.2") and a leading dot (".hidden") are not extensions, and a trailing "." is dropped.
// -c gives ".zka", -d gives ".h", and -d wins when both are given.
TEST(CompilerFrontendApplication, OutputNameTakesTheExtensionOfTheLastComponentOnly) {
    struct Case {
        std::vector<std::string> options;
        const char* source;
        const char* output;
    } cases[] = {
        {{}, "page.zk", "page.zkc"},
        {{}, "page", "page.zkc"},
        {{}, "./page", "./page.zkc"},
        {{}, "../src/page", "../src/page.zkc"},
        {{}, "release.2/page", "release.2/page.zkc"},
        {{}, "dir/a.b.zk", "dir/a.b.zkc"},
        {{}, ".hidden", ".hidden.zkc"},
        {{}, "dir/.hidden.zk", "dir/.hidden.zkc"},
        {{}, "page.", "page.zkc"},
        {{"-c"}, "page.zk", "page.zka"},
        {{"-d"}, "page.zk", "page.h"},
        {{"-c", "-d"}, "page.zk", "page.h"},
        {{"-cd"}, "x", "x.h"},
    };
    for (const Case& c : cases) {
        CommandLine line(c.options);
        OptionsOnly application(line);
        // With no source word, ParseCommandLine returns the full count; in the later tests it
        // returns Count() - 1, the index of "x.zk".
        ASSERT_EQ(line.Count(), application.ParseCommandLine());
        EXPECT_STREQ(c.output, application.OutputName(c.source).Text()) << c.source;
    }
}

// 5.125 keeps its digits, 6 loses ".0", and 1e20 is written out without an exponent.
TEST(CompilerFrontendApplication, VersionTextDropsTrailingZerosAndPoint) {
    struct Case {
        double version;
        const char* text;
    } cases[] = {{5.5, "5.5"},     {6, "6"},         {0, "0"},
                 {5.125, "5.125"}, {-1.25, "-1.25"}, {1e20, "100000000000000000000"}};
    for (const Case& c : cases) {
        EXPECT_STREQ(c.text, CompilerFrontendApplication::VersionText(c.version).Text());
    }
}

// Reading is base 10 after leading space and stops at the first non-digit, so "0x10" gives 0.
// Values beyond 32 bits clamp: 4294967299 gives 2147483647, and its negative gives -2147483648.
TEST(CompilerFrontendApplication, ConstantSplitReadsBaseTenAndClampsTo32Bits) {
    struct Case {
        const char* text;
        int value;
    } cases[] = {{"0", 0},
                 {"3", 3},
                 {" 12x", 12},
                 {"-7", -7},
                 {"abc", 0},
                 {"0x10", 0},
                 {"2147483647", 2147483647},
                 {"4294967299", 2147483647},
                 {"-4294967299", -2147483647 - 1},
                 {"99999999999999999999999", 2147483647}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.value, CompilerFrontendApplication::ParseConstantSplit(c.text)) << c.text;
    }
}

// The arguments are built in zkc1's order, not the command line's: -o, a -b pair for each library,
// the -D pairs in given order, -w, -W, -X, -C, -O, then the flags, -p, -P, and the source last.
TEST(CompilerFrontendApplication, CompilerArgumentsFollowTheToolsOrder) {
    // Options given in another order than zkc1 takes them.
    CommandLine line({"-P", "all", "-p", "scope", "-A", "-F",  "-f", "-d", "-O", "4", "-C",  "6",
                      "-X", "all", "-W", "3",     "-w", "1,2", "-D", "A",  "-D", "B", "x.zk"});
    OptionsOnly application(line);
    ASSERT_EQ(line.Count() - 1, application.ParseCommandLine());
    List<String> libraries(1);
    libraries.Insert(new String("lib/a.so"), ListPosition::kTail);
    libraries.Insert(new String("my lib/b.so"), ListPosition::kTail);
    ArgumentVector arguments;
    application.AddCompilerArguments(arguments, libraries, "x.zk", "out");
    EXPECT_EQ(
        "[-o] [out] [-b] [lib/a.so] [-b] [my lib/b.so] [-D] [A] [-D] [B] [-w] [1,2] [-W] [3] "
        "[-X] [all] [-C] [6] [-O] [4] [-d] [-f] [-F] [-A] [-p] [scope] [-P] [all] [x.zk]",
        Join(arguments));

    ArgumentVector assembler;
    // The assembler gets -o with the output first and the input last; the spaced name stays one
    // argument.
    CompilerFrontendApplication::AddAssemblerArguments(assembler, "/tmp/zka.0", "x y.zkc");
    EXPECT_EQ("[-o] [x y.zkc] [/tmp/zka.0]", Join(assembler));
}

// "-C 5.520" and "-O 0" are treated as the defaults and not passed on, so only the output and the
// source remain.
TEST(CompilerFrontendApplication, DefaultsPassNoOptionalArguments) {
    CommandLine line({"-C", "5.520", "-O", "0", "x.zk"});
    OptionsOnly application(line);
    ASSERT_EQ(line.Count() - 1, application.ParseCommandLine());
    List<String> none(1);
    ArgumentVector arguments;
    application.AddCompilerArguments(arguments, none, "x.zk", "x.zkc");
    EXPECT_EQ("[-o] [x.zkc] [x.zk]", Join(arguments));
}

}  // namespace
