// <ZkIFDEF> and <ZkIFNDEF> against the -D tokens: false blocks are checked but
// their code, constants and variables are dropped, nesting keeps inner blocks
// false, and mismatched or unclosed blocks are reported.
#include <gtest/gtest.h>

#include "BackEndTestSupport.h"

namespace {

struct ConditionalCase {
    const char* source;
    std::vector<std::string> options;
    const char* body;    // assembly after the preamble, tabs as '|'
    const char* errors;  // standard error
};

const char kEnd[] = "\n|lineno|1\n; end of compiled file\n";

TEST(ConditionalCompilation, KeepsAndDropsBlocks) {
    // Literal text "a", "b" and "c" as the 1st, 2nd or 3rd constant.
    auto text = [](char c, int id) {
        std::string n = std::to_string(id);
        return "\n.string|s_" + n + "|\"" + c + "\"\n|pushc|s_" + n + "\n|out_comp";
    };
    const std::string ab = text('a', 1) + text('b', 2) + kEnd;
    const std::string abc = text('a', 1) + text('b', 2) + text('c', 3) + kEnd;
    const ConditionalCase cases[] = {
        {"a<ZkIFDEF NAME=\"X\">c</ZkIFDEF>b", {}, ab.c_str(), ""},
        {"a<ZkIFDEF NAME=\"X\">b</ZkIFDEF>c", {"-D", "x"}, abc.c_str(), ""},
        {"a<ZkIFNDEF NAME=\"X\">b</ZkIFNDEF>c", {}, abc.c_str(), ""},
        {"a<ZkIFNDEF NAME=\"x\">c</ZkIFNDEF>b", {"-D", "X"}, ab.c_str(), ""},
        // Without NAME nothing is defined.
        {"a<ZkIFDEF>c</ZkIFDEF><ZkIFNDEF>b</ZkIFNDEF>", {}, ab.c_str(), ""},
        // A true block inside a false one stays false; code resumes at the
        // outer closing tag.
        {"a<ZkIFNDEF NAME=\"X\">c<ZkIFDEF NAME=\"X\">c</ZkIFDEF>c</ZkIFNDEF>b",
         {"-D", "X"},
         ab.c_str(),
         ""},
        {"a<ZkIFNDEF NAME=\"X\">c<ZkIFDEF NAME=\"X\">c</ZkIFDEF>c</ZkIFNDEF>b",
         {"-D", "X", "-D", "DEBUG_ZIRK_COMPILER"},
         ab.c_str(),
         ":1: CW_14: Code generation suspending (entering false ZkIFDEF block)\n"
         ":1: CW_14: Code generation restarting\n"},
        // A constant first met in dropped code is declared where generated
        // code first uses it.
        {"<ZkIFNDEF NAME=\"X\">a</ZkIFNDEF>a",
         {"-D", "X"},
         "\n.string|s_1|\"a\"\n|pushc|s_1\n|out_comp\n|lineno|1\n; end of compiled file\n",
         ""},
        // The `lineno` of dropped code never reached the output: the next
        // instruction on that line gets its own.
        {"<ZkEXIT>\n<ZkIFNDEF NAME=\"x\"><ZkEXIT></ZkIFNDEF><ZkEXIT>",
         {"-D", "x"},
         "\n|lineno|1\n|exit\n.string|s_1|\"\n\"\n|pushc|s_1\n|out_comp\n|lineno|2\n|exit\n; end "
         "of compiled file\n",
         ""},
    };
    for (const ConditionalCase& c : cases) {
        TestApplication application(c.options);
        BackEndRun run = CompileAssembly(c.source, &application);
        EXPECT_EQ(run.result, 0) << c.source << "\n" << run.errors;
        EXPECT_EQ(Body(run.text), c.body) << c.source;
        EXPECT_EQ(run.errors, c.errors) << c.source;
    }
}

TEST(ConditionalCompilation, ReportsMismatchesAndUnclosedBlocks) {
    const ConditionalCase cases[] = {
        {"<ZkIFDEF NAME=\"X\">b</ZkIFNDEF>",
         {},
         "",
         ":1: CE_113: </ZkIFNDEF> found when expecting </ZkIFDEF>\n"},
        {"<ZkIFNDEF NAME=\"X\">b</ZkIFDEF>",
         {"-D", "X"},
         "",
         ":1: CE_113: </ZkIFDEF> found when expecting </ZkIFNDEF>\n"},
        {"</ZkIFDEF>", {}, "", ":1: CE_113: </ZkIFDEF> found with no matching <ZkIFDEF>\n"},
        {"</ZkIFNDEF>", {}, "", ":1: CE_113: </ZkIFNDEF> found with no matching <ZkIFNDEF>\n"},
        {"<ZkIFDEF NAME=\"a\">\n<ZkIFNDEF NAME=\"b\">",
         {},
         "",
         ":2: CE_165: Found <ZkIFNDEF> without matching </ZkIFNDEF>\n"
         ":1: CE_165: Found <ZkIFDEF> without matching </ZkIFDEF>\n"},
        // Dropped code is still checked.
        {"<ZkIFDEF NAME=\"X\"><ZkASSIGN NAME=\"l.x\"></ZkIFDEF>",
         {},
         "",
         ":1: CE_187: ZkASSIGN requires the VALUE attribute\n"},
    };
    for (const ConditionalCase& c : cases) {
        TestApplication application(c.options);
        BackEndRun run = CompileAssembly(c.source, &application);
        EXPECT_EQ(run.result, 1) << c.source;
        EXPECT_EQ(run.errors, c.errors) << c.source;
    }
}

// A file that is not the last one leaves a false block open at its end: a parser deleted there
// still owns the output made for the block, whatever its back end (the leak check of the
// sanitizer build sees it otherwise).
TEST(ConditionalCompilation, ParserDeletedInsideAFalseBlockReleasesItsOutput) {
    using Make = std::unique_ptr<FileCompilerParser> (*)(CompilerOutput*, TestApplication*);
    const Make makers[] = {
        [](CompilerOutput* output,
           TestApplication* application) -> std::unique_ptr<FileCompilerParser> {
            return std::make_unique<FileCompilerParser>(nullptr, output, nullptr, application, -1,
                                                        -1, 0);
        },
        [](CompilerOutput* output,
           TestApplication* application) -> std::unique_ptr<FileCompilerParser> {
            return std::make_unique<CoverageCompilerParser>(nullptr, output, nullptr, application,
                                                            -1, -1, 0);
        },
        [](CompilerOutput* output,
           TestApplication* application) -> std::unique_ptr<FileCompilerParser> {
            return std::make_unique<DoxygenCompilerParser>(nullptr, output, nullptr, application);
        },
    };
    for (Make make : makers) {
        for (std::string source : {"a<ZkIFNDEF NAME=\"X\">b", "a<ZkIFDEF NAME=\"Y\">b<ZkIFDEF>c"}) {
            TestApplication application({"-D", "X"});
            StringOutput output;
            std::unique_ptr<FileCompilerParser> parser = make(&output, &application);
            delete parser->SetTokenizer(
                new Tokenizer(source.data(), static_cast<int>(source.size()), 0));
            EXPECT_EQ(0, parser->Parse()) << source;
            EXPECT_FALSE(parser->GeneratingCode()) << source;
        }
    }
}

}  // namespace
