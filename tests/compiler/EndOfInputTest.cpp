// The end of the input: open blocks reported in their fixed order, calls
// resolved against the defined functions and the builtin libraries, stubs
// for unknown functions, argument counts, external declarations of the
// builtins used, and the end comment.
#include <gtest/gtest.h>

#include "BackEndTestSupport.h"
#include "compiler/ExternalCallManager.h"
#include "core/win32/Win32ExternalLibraryManager.h"

namespace {

// Each test gets builtins loaded from the fixture library and an application with no options.
class EndOfInputTest : public testing::Test {
   protected:
    void SetUp() override {
        ASSERT_EQ(calls_.LoadLibrary(ZIRK_FIXTURE_DIR "/ArrayBuiltins.so"), 1) << calls_.Error();
    }

    BackEndRun Compile(const std::string& source) {
        return CompileAssembly(source, &application_, &calls_);
    }

    // `libraries_` is declared before `calls_`, so it is built before `calls_` receives its
    // address and destroyed after it.
    TestApplication application_;
    Win32ExternalLibraryManager libraries_;
    ExternalCallManager calls_{&libraries_};
};

TEST_F(EndOfInputTest, UnknownFunctionGetsAStubAndAnError) {
    BackEndRun run =
        Compile("<ZkCOMMENT>!call Foo 2</ZkCOMMENT>\n<ZkCOMMENT>!call foo 3</ZkCOMMENT>");
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(
        Body(run.text),
        "\n|lineno|1\n|call|foo\n.string|s_1|\"\n\"\n|pushc|s_1\n|out_comp\n|lineno|2\n|call|foo"
        "\n\n.function foo|unresolved|stdoutinherit\n|sourcefile|s_0\n.parameter|l_1|\"param1\""
        "\n.parameter|l_2|\"param2\"\n.endfunction");
    // One record per name, holding the first call's count: nothing more.
    EXPECT_EQ(
        run.errors,
        ":1: CE_167: Function name 'Foo' not defined nor recognized as an external function.\n");
}

// Each builtin is declared external once, in the order of its first call, whatever the spelling.
// Whether a parameter is passed by reference comes from the library, as with `array`.
TEST_F(EndOfInputTest, BuiltinsUsedAreDeclaredExternalInOrderOfFirstCall) {
    BackEndRun run = Compile(
        "<ZkCOMMENT>!call ZIRK_ARRAY_MAX 1;call Text_Length 1;call zirk_array_max 1</ZkCOMMENT>");
    EXPECT_EQ(run.result, 0) << run.errors;
    EXPECT_EQ(
        Body(run.text),
        "\n|lineno|1\n|call|zirk_array_max\n|call|text_length\n|call|zirk_array_max"
        "\n\n.function "
        "zirk_array_max|external|stdoutinherit\n.parameter|l_0|\"array\"|reference\n.endfunction"
        "\n\n.function text_length|external|stdoutinherit\n.parameter|l_0|\"text\"\n.endfunction"
        "\n; end of compiled file\n");
}

// Each case shows which argument-count mismatches are reported, depending on the errors met before
// them.
TEST_F(EndOfInputTest, ArgumentCounts) {
    struct Case {
        const char* source;
        const char* errors;
    } cases[] = {
        {"<ZkCOMMENT>!call zirk_array_max 2</ZkCOMMENT>",
         ":1: CE_180: Function \"zirk_array_max\" takes 1 parameters, called with 2 parameters\n"},
        {"<ZkCOMMENT>!define f 2</ZkCOMMENT>\n<ZkCOMMENT>!call F 3</ZkCOMMENT>",
         ":2: CE_180: Function \"F\" takes 2 parameters, called with 3 parameters\n"},
        // After an error of the scan or of this step, a mismatch is not reported...
        {"<ZkCLOSE NAME=5px><ZkCOMMENT>!call zirk_array_max 2</ZkCOMMENT>",
         ":1: CE_182: \"5px\" is not a valid unquoted numeric constant\n"},
        {"<ZkCOMMENT>!call nope 1;call zirk_array_max 2</ZkCOMMENT>",
         ":1: CE_167: Function name 'nope' not defined nor recognized as an external function.\n"},
        // ...but after the first mismatch every later one is.
        {"<ZkCOMMENT>!call zirk_array_max 2;call nope 1;call zirk_array_next 3</ZkCOMMENT>",
         ":1: CE_180: Function \"zirk_array_max\" takes 1 parameters, called with 2 parameters\n"
         ":1: CE_167: Function name 'nope' not defined nor recognized as an external function.\n"
         ":1: CE_180: Function \"zirk_array_next\" takes 2 parameters, called with 3 parameters\n"},
    };
    // Each case uses a fresh application so its diagnostics start empty, while all cases share the
    // fixture's loaded builtins.
    for (const Case& c : cases) {
        TestApplication application;
        BackEndRun run = CompileAssembly(c.source, &application, &calls_);
        EXPECT_EQ(run.result, 1) << c.source;
        EXPECT_EQ(run.errors, c.errors) << c.source;
    }
}

// The defined function takes the builtin's place, so no external declaration is written. Its own
// count of 2 matches the call, so the builtin's count of 1 raises no error.
TEST_F(EndOfInputTest, AFunctionOfTheSourcesHidesABuiltin) {
    BackEndRun run =
        Compile("<ZkCOMMENT>!define zirk_array_max 2;call zirk_array_max 2</ZkCOMMENT>");
    EXPECT_EQ(run.result, 0) << run.errors;
    EXPECT_EQ(Body(run.text), "\n|lineno|1\n|call|zirk_array_max\n; end of compiled file\n");
}

TEST_F(EndOfInputTest, OpenBlocksAreReportedInTheirOrder) {
    BackEndRun run = Compile(
        "<ZkCOMMENT>!open foreach;open while</ZkCOMMENT>\n"
        "<ZkCOMMENT>!open for;open while</ZkCOMMENT>\n"
        "<ZkCOMMENT>!open capture;open call;open lockfile;open pop;open import;open "
        "commerce</ZkCOMMENT>\n"
        "<ZkCOMMENT>!open if;open smtp;open async;function f</ZkCOMMENT>\n"
        "<ZkIFDEF NAME=\"x\">");
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.errors,
              ":4: CE_165: Found <ZkIF> without matching </ZkIF>\n"
              ":5: CE_165: Found <ZkIFDEF> without matching </ZkIFDEF>\n"
              ":3: CE_165: Found <ZkCOMMERCE> without matching </ZkCOMMERCE>\n"
              ":3: CE_165: Found <ZkIMPORT> without matching </ZkIMPORT>\n"
              ":3: CE_165: Found <ZkPOP> without matching </ZkPOP>\n"
              ":3: CE_165: Found <ZkLOCKFILE> without matching </ZkLOCKFILE>\n"
              ":2: CE_165: Found <ZkWHILE> without matching </ZkWHILE>\n"
              ":1: CE_165: Found <ZkWHILE> without matching </ZkWHILE>\n"
              ":3: CE_165: Found <ZkCALL> without matching </ZkCALL>\n"
              ":3: CE_165: Found <ZkCAPTURE> without matching </ZkCAPTURE>\n"
              ":2: CE_165: Found <ZkFOR> without matching </ZkFOR>\n"
              ":1: CE_165: Found <ZkFOREACH> without matching </ZkFOREACH>\n"
              ":4: CE_165: <ZkSMTP> tag without matching </ZkSMTP>\n"
              ":4: CE_165: <ZkASYNCHRONOUS> tag without matching </ZkASYNCHRONOUS>\n"
              ":5: CE_166: Reached end of file without finding </ZkFUNCTION>\n");
    // Once errors are counted, the end comment is not written.
    EXPECT_EQ(run.text.find("; end of compiled file"), std::string::npos);
}

}  // namespace
