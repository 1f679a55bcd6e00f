// Sources of literal text, raw blocks and plain tags compile to the exact
// assembly text; the back end's writers produce every item byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "CompilerTestSupport.h"
#include "assembler/Opcode.h"
#include "compiler/OpcodeQueue.h"

namespace {

// One compile to check: the Zirk source, the options handed to TestApplication as command-line
// words, and the expected body.
struct SourceCase {
    const char* source;
    std::vector<std::string> options;
    const char* body;  // assembly after the preamble, tabs as '|'
};

// The cases show how text is sent. Plain text goes out with out_comp, and a lone "<" stays text. A
// recognized HTML tag such as <p>, or a comment opener and its rest, goes out with plain out.
// ZkCOMMENT bodies vanish. A ZkASSEMBLY body is copied as written and followed by sourcefile and a
// fresh lineno.
TEST(AssemblyText, Sources) {
    // Each distinct string constant is declared once, numbered from s_1 in order of first use: in
    // the ZkFIND case the empty text is s_3 and is pushed twice. With -O 4, "abcdefghij" goes out
    // as "abcd", "efgh" and "ij"; with -O 5 as two halves. ZkOPEN with FLAGS and ZkCOMMIT end with
    // a .version line.
    const SourceCase cases[] = {
        {"abc",
         {},
         "\n.string|s_1|\"abc\"\n|pushc|s_1\n|out_comp\n|lineno|1\n; end of compiled file\n"},
        {"abcdefghij",
         {"-O", "4"},
         "\n.string|s_1|\"abcd\"\n|pushc|s_1\n|out_comp\n.string|s_2|\"efgh\"\n|pushc|s_2\n|out_"
         "comp"
         "\n.string|s_3|\"ij\"\n|pushc|s_3\n|out_comp\n|lineno|1\n; end of compiled file\n"},
        {"abcdefghij",
         {"-O", "5"},
         "\n.string|s_1|\"abcde\"\n|pushc|s_1\n|out_comp\n.string|s_2|\"fghij\"\n|pushc|s_2\n|out_"
         "comp"
         "\n|lineno|1\n; end of compiled file\n"},
        {"<p>x</p>",
         {},
         "\n.string|s_1|\"<p>\"\n|pushc|s_1\n|out\n.string|s_2|\"x\"\n|pushc|s_2\n|out_comp"
         "\n.string|s_3|\"</p>\"\n|pushc|s_3\n|out\n|lineno|1\n; end of compiled file\n"},
        {"x < y",
         {},
         "\n.string|s_1|\"x \"\n|pushc|s_1\n|out_comp\n.string|s_2|\"< "
         "y\"\n|pushc|s_2\n|out_comp\n|lineno|1"
         "\n; end of compiled file\n"},
        {"<!-- a -->b",
         {},
         "\n.string|s_1|\"<!--\"\n|pushc|s_1\n|out\n.string|s_2|\" a -->\"\n|pushc|s_2\n|out"
         "\n.string|s_3|\"b\"\n|pushc|s_3\n|out_comp\n|lineno|1\n; end of compiled file\n"},
        {"a<ZkCOMMENT> hidden <b> </ZkComment>b",
         {},
         "\n.string|s_1|\"a\"\n|pushc|s_1\n|out_comp\n.string|s_2|\"b\"\n|pushc|s_2\n|out_comp"
         "\n|lineno|1\n; end of compiled file\n"},
        {"<ZkCOMMENT</ZkCOMMENT>", {}, "\n|lineno|1\n; end of compiled file\n"},
        {"<ZkASSEMBLY>\n\tnoop\n</ZkASSEMBLY>",
         {},
         "\n|lineno|3\n\n|noop\n\n\n|sourcefile|s_0\n|lineno|3\n; end of compiled file\n"},
        {"<ZkASSEMBLY</ZkASSEMBLY>",
         {},
         "\n|lineno|1\n\n\n|sourcefile|s_0\n|lineno|1\n; end of compiled file\n"},
        {"<ZkEXIT>", {}, "\n|lineno|1\n|exit\n; end of compiled file\n"},
        {"\n<ZkCLOSE NAME=\"db\"/>",
         {},
         "\n.string|s_1|\"\n\"\n|pushc|s_1\n|out_comp\n.string|s_2|\"db\"\n|lineno|2\n|pushc|s_2\n|"
         "dbclose"
         "\n; end of compiled file\n"},
        {"<ZkGO NAME=\"db\" ROW=\"TOP\">",
         {},
         "\n.string|s_1|\"db\"\n.string|s_2|\"-1\"\n|lineno|1\n|pushc|s_1\n.string|s_3|\"\"\n|"
         "pushc|s_3\n|pushc|s_2"
         "\n|dbgo\n; end of compiled file\n"},
        {"<ZkGO NAME=\"db\">",
         {},
         "\n.string|s_1|\"db\"\n.string|s_2|\"1\"\n|lineno|1\n|pushc|s_1\n.string|s_3|\"\"\n|pushc|"
         "s_3\n|pushc|s_2"
         "\n|dbgo\n; end of compiled file\n"},
        {"<ZkFIND NAME=\"db\" EXACT>",
         {},
         "\n.string|s_1|\"db\"\n.string|s_2|\"1\"\n|lineno|1\n|pushc|s_1\n.string|s_3|\"\"\n|pushc|"
         "s_3\n|pushc|s_3"
         "\n|pushc|s_2\n|dbfind\n; end of compiled file\n"},
        {"<ZkOPEN NAME=\"a\" DATABASE=\"b\" FLAGS=\"f\">",
         {},
         "\n.string|s_1|\"a\"\n.string|s_2|\"b\"\n.string|s_3|\"f\"\n|lineno|1\n|pushc|s_1\n|pushc|"
         "s_2"
         "\n.string|s_4|\"\"\n|pushc|s_4\n|pushc|s_4\n|pushc|s_4\n|pushc|s_4\n|pushc|s_3\n|"
         "dbopenf\n.version|1.2"
         "\n; end of compiled file\n"},
        {"<ZkCOMMIT>",
         {},
         "\n.string|s_1|\"\"\n|lineno|1\n|pushc|s_1\n|dbcommit\n.version|1.2\n; end of compiled "
         "file\n"},
        {"<ZkCLOSE NAME=-1.5>",
         {},
         "\n.string|s_1|\"-1.5\"\n|lineno|1\n|pushc|s_1\n|dbclose\n; end of compiled file\n"},
        {"<Zirk STANDARDOUTPUTLEVEL=\"html, text,compresswhitespace\" ERRORMESSAGE=\"oops\">",
         {},
         "\n|lineno|1\n|stdoutput|1\n.string|s_1|\"oops\"\n|pushc|s_1\n|errmsg\n; end of compiled "
         "file\n"},
        {"<Zirk DISABLE-LOGGING>", {}, "\n.disable_logging\n|lineno|1\n; end of compiled file\n"},
        {"<Zirk ZkCall_Error=\"fatal nodisplay\">",
         {},
         "\n|lineno|1\n|tagerror|14, 2\n; end of compiled file\n"},
        {"<Zirk ERROROUTPUTLEVEL=\"runtime\" IDENT=\"v\\\"1\">",
         {},
         "\n|lineno|1\n|erroutput|1\n.ident|\"v\\5c\\221\"\n; end of compiled file\n"},
    };
    // Each case gets its own TestApplication, so options and collected diagnostics never carry
    // over from one case to the next.
    for (const SourceCase& c : cases) {
        TestApplication application(c.options);
        Compiled compiled = Compile(c.source, &application);
        // On failure the diagnostics are printed with the source, since a nonzero result alone
        // does not say which check tripped.
        EXPECT_EQ(compiled.result, 0) << c.source << "\n" << application.Errors();
        EXPECT_EQ(Body(compiled.text), c.body) << c.source;
    }
}

// errors: the expected diagnostics, each line led by ":" and the source line. result: the compile
// result, which in these cases is 1 exactly where a CE_ error, or a warning made fatal, is
// reported.
struct DiagnosticCase {
    const char* source;
    std::vector<std::string> options;
    const char* errors;
    int result;
};

// Options change a warning's fate: -w 8 silences CW_8, -X 8 keeps its text but makes the compile
// fail, and both together leave no diagnostic and a result of 0. A tag cut off by the end of the
// file reports CE_102 with an empty found text, wherever the cut falls.
TEST(AssemblyText, ScannerAndAttributeDiagnostics) {
    const DiagnosticCase cases[] = {
        {"<ZkIFX>",
         {},
         ":1: CW_8: Tag name 'ZkIFX' may be a misspelled or obsolete Zirk Script tag\n",
         0},
        {"<ZkIFX>", {"-w", "8"}, "", 0},
        {"<ZkIFX>",
         {"-X", "8"},
         ":1: CW_8: Tag name 'ZkIFX' may be a misspelled or obsolete Zirk Script tag\n",
         1},
        {"<ZkIFX>", {"-w", "8", "-X", "8"}, "", 0},
        {"<zkt:x><ZKt:y>", {}, "", 0},
        {"<ZkT:x>",
         {},
         ":1: CW_8: Tag name 'ZkT:x' may be a misspelled or obsolete Zirk Script tag\n",
         0},
        {"\n<ZkCOMMENT>abc",
         {},
         ":2: CE_101: Found end of file when looking for </ZkCOMMENT>\n",
         1},
        {"<ZkASSEMBLY>", {}, ":1: CE_101: Found end of file when looking for </ZkASSEMBLY>\n", 1},
        {"<!-- x\n", {}, ":1: CE_111: Found end of file while looking for -->\n", 1},
        {"<ZkEXIT =>", {}, ":1: CE_102: Found '=' when looking for attribute name\n", 1},
        {"<ZkCLOSE NAME+>", {}, ":1: CE_104: Found '+' when looking for equal sign\n", 1},
        {"<ZkCLOSE NAME=:",
         {},
         ":1: CE_103: Found operator : when looking for attribute value\n",
         1},
        {"<ZkCLOSE NAME=abc>", {}, ":1: CE_105: Found 'abc' when looking for value\n", 1},
        {"<ZkCLOSE NAME=5px>",
         {},
         ":1: CE_182: \"5px\" is not a valid unquoted numeric constant\n",
         1},
        {"<ZkCLOSE NAME=\"1",
         {},
         ":1: CE_106: Found end of file when looking for close quote\n",
         1},
        {"a <b", {}, ":1: CE_102: Found '' when looking for attribute name\n", 1},
        {"<b c", {}, ":1: CE_102: Found '' when looking for attribute name\n", 1},
        {"<b c=", {}, ":1: CE_102: Found '' when looking for attribute name\n", 1},
        {"<b c=d", {}, ":1: CE_102: Found '' when looking for attribute name\n", 1},
        {"<ZkCLOSE NAME=1", {}, ":1: CE_102: Found '' when looking for attribute name\n", 1},
        {"</=", {}, ":1: CE_109: Found '=' when looking for close tag identifier\n", 1},
        {"</ZkCOMMENT >",
         {},
         ":1: CE_121: </ZkCOMMENT> found without matching <ZkCOMMENT>\n:1: CE_110: Found ' ' when "
         "looking for close tag "
         "'>' symbol\n",
         1},
        {"<ZkCOMMENT><zkcomment></ZkCOMMENT>", {}, ":1: CW_15: Found nested <ZkCOMMENT> tags\n", 0},
        {"<ZkEXIT FOO=\"1\">", {}, ":1: CW_1: Unknown attribute name FOO\n", 0},
        {"<ZkEVAL NAME=\"x\" EXPR=\"1\">",
         {},
         ":1: CW_6: Tag ZKEVAL does not use attribute NAME\n",
         0},
        {"<ZkEXIT NAME=\"x\">",
         {},
         ":1: CE_113: Internal error: Tag id 27 (attribute name = NAME) not recognized\n"
         ":1: CW_6: Tag ZKEXIT does not use attribute NAME\n",
         1},
        {"<ZkEVAL>", {}, ":1: CE_151: ZkEVALUATE requires the EXPRESSION attribute\n", 1},
        {"<ZkCREATE NAME=\"a\" DATABASE=\"b\">",
         {},
         ":1: CE_148: ZkCREATE requires the FIELDS attribute\n",
         1},
        {"<ZkPRIMARY>", {}, ":1: CE_169: ZkPRIMARY needs the NAME, VIEW, or INDEX attribute\n", 1},
        {"<ZkCLOSE NAME=\"a\" NAME=\"b\">",
         {},
         ":1: CE_171: Attribute is used more than once\n",
         1},
        {"<Zirk STANDARDOUTPUTLEVEL=\"html,html\">",
         {},
         ":1: CW_5: Value \"html\" is used more than once in the \"STANDARDOUTPUTLEVEL\" "
         "attribute\n",
         0},
        {"<Zirk INTERPRET=\"tags, bogus\">",
         {"-W", "51"},
         ":1: CW_51: Value \"tags\" has no effect in compiled Zirk Script for the \"INTERPRET\" "
         "attribute\n"
         ":1: CW_4: Unrecognized parameter \"bogus\" to \"INTERPRET\" attribute\n",
         0},
        {"<Zirk ZkCALL_ERROR=\"display display\">",
         {},
         ":1: CW_5: Value \"display\" is used more than once in the \"ZIRK Zk(tagname)_ERROR\" "
         "attribute\n",
         0},
        {"<Zirk STANDARDOUTPUTLEVEL=\"\">x \n", {}, ":2: CW_17: Text will not be output\n", 0},
        {"<Zirk STANDARDOUTPUTLEVEL=\"\">  \n", {}, "", 0},
        {"<ZkINCLUDE INTERPRET=\"maybe\" FILE=\"x\">",
         {},
         ":1: CE_217: ZkINCLUDE INTERPRET must be \"on\" or \"off\", not \"maybe\".\n",
         1},
    };
    for (const DiagnosticCase& c : cases) {
        TestApplication application(c.options);
        Compiled compiled = Compile(c.source, &application);
        std::string errors = application.Errors();
        // Only the expected prefix is compared, so a failing compile may add further diagnostics
        // after the ones listed.
        EXPECT_EQ(errors.substr(0, strlen(c.errors)), c.errors) << c.source;
        // For a successful compile the whole text must match, so no extra warning may slip in.
        if (c.result == 0) {
            EXPECT_EQ(errors, c.errors) << c.source;
        }
        EXPECT_EQ(compiled.result, c.result) << c.source << "\n" << errors;
    }
}

// The writers called directly, through a parser over an empty text.
class WriterTest : public ::testing::Test {
   protected:
    // Builds a fresh parser over an empty tokenizer on each call, so nothing from an earlier call
    // reaches the text. `options` go to TestApplication as command-line words, such as "-C",
    // "5.0".
    std::string Written(const std::function<void(FileCompilerParser&)>& write,
                        std::vector<std::string> options = {}) {
        TestApplication application(options);
        StringOutput output;
        {
            FileCompilerParser parser(new Tokenizer("", 0, 0), &output, nullptr, &application, -1,
                                      -1, 0);
            write(parser);
        }
        // Kept per call: a later Written overwrites it, so tests check errors_ right after the
        // call that should have reported.
        errors_ = application.Errors();
        // The length from Text is used instead of a terminator, so written NUL bytes stay in the
        // result.
        int length = 0;
        const char* text = output.Text(&length);
        return std::string(text, length);
    }
    std::string errors_;
};

// The 10-byte input is: a, quote, b, backslash, c, two backslashes, d, NUL, e. Modes 0 and 2
// escape every quote, backslash and NUL as a backslash and two hex digits. Mode 1 treats a
// backslash as escaping the byte after it, so backslash-c becomes c and the doubled backslash
// becomes one \5c.
TEST_F(WriterTest, QuotedStringModes) {
    // The length is given because the literal holds a NUL; without it the string would stop before
    // "e".
    std::string text("a\"b\\c\\\\d\0e", 10);
    auto quoted = [&](int mode) {
        return Written([&](FileCompilerParser& p) {
            p.WriteQuotedString(p.CurrentOutput(), text.data(), 10, mode);
        });
    };
    EXPECT_EQ(quoted(0), "\t\"a\\22b\\5cc\\5c\\5cd\\00e\"");
    EXPECT_EQ(quoted(2), quoted(0));
    EXPECT_EQ(quoted(1), "\t\"a\\22bc\\5cd\\00e\"");
}

// Long texts are passed over a word at a time: a byte to escape is found
// wherever it lies, next to bytes of every value.
TEST_F(WriterTest, QuotedStringEscapesAtEveryPosition) {
    // Each byte that must be escaped, with the escape expected for it.
    const struct {
        char byte;
        const char* escaped;
    } cases[] = {{'"', "\\22"}, {'\0', "\\00"}, {'\\', "\\5c"}};
    for (const auto& c : cases) {
        // The fillers include bytes above 0x7F and punctuation; the expected text has each of them
        // copied unchanged.
        for (char filler : {'x', '\x80', '\xA2', '\xDC', '!', '#', '['}) {
            // The escaped byte takes each of the 20 positions once, the first and last included.
            for (int at = 0; at < 20; at++) {
                std::string text(20, filler);
                text[at] = c.byte;
                // For at 3, a quote and filler 'x': tab, quote, "xxx", \22, sixteen x, quote.
                std::string expected = "\t\"" + std::string(at, filler) + c.escaped +
                                       std::string(19 - at, filler) + "\"";
                EXPECT_EQ(Written([&](FileCompilerParser& p) {
                              p.WriteQuotedString(p.CurrentOutput(), text.data(), 20, 0);
                          }),
                          expected)
                    << at;
            }
        }
    }
}

// The last argument of DeclareVariable chooses the kind: 0 local (l_), 1 global (l_), 2 system
// (sys_), and 3 writes nothing. The number before it becomes the suffix. Names drop a backslash
// and escape the byte after it (a\"b gives a\22b), while WriteLocalized keeps its backslash as
// \5c.
TEST_F(WriterTest, Directives) {
    EXPECT_EQ(Written([](FileCompilerParser& p) { p.DeclareVariable(nullptr, "a\\\"b", 4, 3, 0); }),
              "\n.local\tl_3\t\"a\\22b\"");
    EXPECT_EQ(Written([](FileCompilerParser& p) { p.DeclareVariable(nullptr, "g", 1, 0, 1); }),
              "\n.global\tl_0\t\"g\"");
    EXPECT_EQ(Written([](FileCompilerParser& p) { p.DeclareVariable(nullptr, "s", 1, 2, 2); }),
              "\n.system\tsys_2\t\"s\"");
    EXPECT_EQ(Written([](FileCompilerParser& p) { p.DeclareVariable(nullptr, "d", 1, 2, 3); }), "");
    EXPECT_EQ(Written([](FileCompilerParser& p) { p.WriteLocalized("en", 2, "k", 1, "t\\x", 3); }),
              "\n.localized\t\"en\"\t\"k\"\t\"t\\5cx\"");
    EXPECT_EQ(Written([](FileCompilerParser& p) { p.DisableLogging(); }), "\n.disable_logging");
    EXPECT_EQ(Written([](FileCompilerParser& p) {
                  // The function name is written lowercase, and the parameters follow it; a
                  // parameter whose last argument is 0 is marked reference.
                  p.BeginFunction("MyFunc", 6, 3, -1, 1, -1);
                  p.DeclareParameter("a", 1, 0, 1);
                  p.DeclareParameter("b", 1, 1, 0);
                  p.EndFunction();
              }),
              "\n\n.function myfunc\texternal\tunresolved\terroroutputlevelon\tstdoutinherit"
              "\n.parameter\tl_0\t\"a\"\n.parameter\tl_1\t\"b\"\treference\n.endfunction");
    EXPECT_EQ(Written([](FileCompilerParser& p) { p.BeginFunction("f", 1, 0, 7, 0, 2); }),
              "\n\n.function f\terroroutputleveloff\tcompresswhitespace\tprivate\n.version\t1.12");
    // Holds only the diagnostics of the last Written call just above.
    EXPECT_EQ(errors_, "");
    // Under -C 5.0 this function draws CW_13 naming version v5, yet its .version line is still
    // written.
    EXPECT_EQ(
        Written([](FileCompilerParser& p) { p.BeginFunction("f", 1, 0, 0, -1, 2); }, {"-C", "5.0"}),
        "\n\n.function f\tprivate\n.version\t1.12");
    EXPECT_EQ(
        errors_,
        ":1: CW_13: Tag implements features that are not supported by Zirk Lanthor version v5\n");
    // A minor version past the engine version table writes nothing and reports CE_113 instead.
    EXPECT_EQ(Written([](FileCompilerParser& p) { p.WriteVersion(1, 15); }), "");
    EXPECT_EQ(
        errors_,
        ":1: CE_113: Internal error: Minor file version 15 exceeds engine version array size\n");
}

// The values sit where the digit count changes and at both int limits. The lowest is spelled
// -2147483647 - 1 because 2147483648 is not an int literal.
TEST_F(WriterTest, OperandsInDecimal) {
    const struct {
        int value;
        const char* text;
    } cases[] = {{0, "0"},
                 {7, "7"},
                 {10, "10"},
                 {99, "99"},
                 {100, "100"},
                 {12345, "12345"},
                 {999999999, "999999999"},
                 {1000000000, "1000000000"},
                 {2147483647, "2147483647"},
                 {-1, "-1"},
                 {-10, "-10"},
                 {-2147483647 - 1, "-2147483648"}};
    for (const auto& c : cases) {
        // Each fresh parser writes "lineno 1" before its first instruction, so that line leads
        // every expected text.
        EXPECT_EQ(
            Written([&](FileCompilerParser& p) { p.WriteOpcode(kOpTagerror, c.value, c.value); }),
            std::string("\n\tlineno\t1\n\ttagerror\t") + c.text + ", " + c.text)
            << c.value;
    }
}

// After EmitExplicitLine(7), one lineno line serves the whole run of instructions. A last argument
// of 1 to WriteTextOperand lowercases the operand (Foo becomes foo), while 0 keeps it as given
// (0x1F). Jumps name labels as L_end_ or L_start_ followed by their number.
TEST_F(WriterTest, Instructions) {
    EXPECT_EQ(Written([](FileCompilerParser& p) {
                  p.ForgetLastLine();
                  p.EndExplicitLines();
                  p.EmitExplicitLine(7);
                  p.WriteOpcode(kOpPushdc, 1, 2);
                  p.WriteOpcode(kOpTagerror, 14, 2);
                  p.WriteOpcode(kOpSwapn, 0, 2);
                  p.WriteOpcode(kOpPushs, 4, 0);
                  p.WriteOpcode(kOpPoprl, 5, 0);
                  p.WriteOpcode(kOpStdoutput, 1, 0);
                  p.WriteTextOperand(kOpCall, "Foo", 3, 1);
                  p.WriteTextOperand(kOpPushi, "0x1F", 4, 0);
                  p.WriteFloatOpcode(kOpPushf, 2.5);
                  p.WriteJump(kOpJmpEq, 0, 12);
                  p.WriteJumpWithOperand(kOpHttpn, 1, 3, 5);
                  p.WriteLabel(6, 9);
                  p.WriteVariableOpcode(0, 1, 3, 2, 0);
                  p.WriteVariableOpcode(1, 1, 4, -1, 0);
                  p.WriteVariableOpcode(1, 1, 5, -1, 1);
                  p.WriteVariableOpcode(1, 3, 1, -1, 1);
              }),
              "\n\tlineno\t7\n\tpushdc\ts_1, s_2\n\ttagerror\t14, 2\n\tswapn\t0, "
              "2\n\tpushs\tsys_4\n\tpoprl\tl_5"
              "\n\tstdoutput\t1\n\tcall\tfoo\n\tpushi\t0x1F\n\tpushf\t2.5\n\tjmp_eq\tL_end_"
              "12\n\thttpn\tL_start_3, 5"
              "\nL_versiontest_b_loop_9:\n\tpushdc\ts_2, "
              "s_1\n\tpoplvnc\ts_1\n\tpoprnc\ts_1\n\tpoprg\tl_3");
    // Opcodes the writer has no spelling for write nothing and report CE_113; WriteFloatOpcode
    // names itself in that text.
    EXPECT_EQ(Written([](FileCompilerParser& p) { p.WriteOpcode(kOpNoop, 0, 0); }), "");
    EXPECT_EQ(errors_, ":1: CE_113: Internal error: Opcode not implemented\n");
    EXPECT_EQ(Written([](FileCompilerParser& p) { p.WriteFloatOpcode(kOpPushi, 1); }), "");
    EXPECT_EQ(errors_,
              ":1: CE_113: Internal error: Opcode not implemented in File output( int, double )\n");
}

TEST_F(WriterTest, ReadOnlyAccessFollowsTheTargetEngine) {
    auto element = [&](const char* version) {
        return Written([](FileCompilerParser& p) { p.WriteOpcode(kOpElemRo, 0, 0); },
                       {"-C", version});
    };
    EXPECT_EQ(element("4.06"), "\n\tlineno\t1\n\telem");
    EXPECT_EQ(element("4.07"), "\n\tlineno\t1\n\telem_ro\n.version\t1.3");
    EXPECT_EQ(Written([](FileCompilerParser& p) { p.WriteOpcode(kOpMembRo, 0, 0); }, {"-C", "4"}),
              "\n\tlineno\t1\n\tmemb");
}

TEST_F(WriterTest, OpcodeQueueBuffersAndMakesAccessWritable) {
    auto run = [&](bool writable) {
        return Written([writable](FileCompilerParser& p) {
            p.SelectOpcodeMode(OpcodeQueue::kBuffering);
            p.Opcodes()->Opcode(kOpElemRo, 0, 0);
            p.Opcodes()->Opcode(kOpMembRo, 0, 0);
            if (writable) p.Opcodes()->ClearReadOnly();
            p.Opcodes()->VariableOpcode(0, 1, 0, -1, 0);
            p.FlushOpcodes();
            p.Opcodes()->Opcode(kOpSourcefile, 0, 0);
        });
    };
    EXPECT_EQ(run(false),
              "\n\tlineno\t1\n\telem_ro\n.version\t1.3\n\tmemb_ro\n.version\t1.3\n\tpushl\tl_"
              "1\n\tsourcefile\ts_0");
    EXPECT_EQ(run(true), "\n\tlineno\t1\n\telem\n\tmemb\n\tpushl\tl_1\n\tsourcefile\ts_0");
}

}  // namespace
