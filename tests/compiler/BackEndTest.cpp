// The -L and -d back ends: the line list of the lines that carry code, and
// the Doxygen pseudo-C of top-level comment blocks and function headers.
#include <gtest/gtest.h>

#include "BackEndTestSupport.h"

namespace {

struct BackEndCase {
    const char* source;
    std::vector<std::string> options;
    const char* output;
};

TEST(LineList, ListsDistinctLinesWithCodeInOrder) {
    const BackEndCase cases[] = {
        {"", {}, ""},
        {"\n\n<ZkEXIT>\n\n\n\n<ZkEXIT><ZkEXIT>", {}, "3\n7\n"},
        {"<ZkCLOSE NAME=\"b\">\n<ZkEXIT>\n<ZkCLOSE NAME=\"a\">", {}, "1\n2\n3\n"},
        // Text, HTML, comment and assembly blocks and directives carry no code.
        {"text <b>html</b>\n<ZkCOMMENT>c</ZkCOMMENT>\n<ZkASSEMBLY>noop</ZkASSEMBLY>\n<Zirk "
         "IDENT=\"v\">\n<ZkCLOSE "
         "NAME=\"x\">",
         {},
         "5\n"},
        // Neither are included files read nor the end of the input checked.
        {"<ZkINCLUDE FILE=\"missing.zk\">\n<ZkCOMMENT>!call nope 1;open while</ZkCOMMENT>",
         {},
         "2\n"},
        // Dropped code carries none either, and a false block left open does
        // not swallow the list.
        {"<ZkIFNDEF NAME=\"x\">\n<ZkEXIT>\n</ZkIFNDEF><ZkEXIT>", {"-D", "x"}, "3\n"},
        {"<ZkEXIT>\n<ZkIFNDEF NAME=\"x\"><ZkEXIT>", {"-D", "x"}, "1\n"},
    };
    for (const BackEndCase& c : cases) {
        TestApplication application(c.options);
        BackEndRun run = CompileLineList(c.source, &application);
        EXPECT_EQ(run.result, 0) << c.source << "\n" << run.errors;
        EXPECT_EQ(run.text, c.output) << c.source;
    }
}

TEST(Doxygen, WritesTopLevelCommentsAndFunctionHeaders) {
    const BackEndCase cases[] = {
        {"<ZkCOMMENT> Adds </ZkCOMMENT><ZkCOMMENT>!function Add a &b;end</ZkCOMMENT>",
         {},
         "/* Adds */\nvalue Add( value a, variable b );\n"},
        {"<ZkCOMMENT>!function f;end</ZkCOMMENT>", {}, "value f(  );\n"},
        {"<ZkCOMMENT>!function f "
         "x</ZkCOMMENT><ZkCOMMENT>inside</ZkCOMMENT><ZkCOMMENT>!end</ZkCOMMENT>"
         "<ZkCOMMENT>after</ZkCOMMENT>",
         {},
         "value f( value x );\n/*after*/\n"},
        // The C comment stays whole.
        {"<ZkCOMMENT> a */ b **/ */*/</ZkCOMMENT>", {}, "/* a * / b ** / * /* /*/\n"},
        // Code, text, constants, directives and raw assembly write nothing,
        // and the end of the input is not checked.
        {"text <b>x</b><ZkEXIT><ZkCLOSE NAME=\"db\"><Zirk IDENT=\"v\" "
         "DISABLE-LOGGING><ZkASSEMBLY>noop</ZkASSEMBLY>"
         "\n<ZkCOMMENT>!call nope 2;open while</ZkCOMMENT>",
         {},
         ""},
        {"<ZkIFNDEF "
         "NAME=\"x\"><ZkCOMMENT>dropped</ZkCOMMENT></ZkIFNDEF><ZkCOMMENT>kept</ZkCOMMENT>",
         {"-D", "x"},
         "/*kept*/\n"},
    };
    for (const BackEndCase& c : cases) {
        TestApplication application(c.options);
        BackEndRun run = CompileDoxygen(c.source, &application);
        EXPECT_EQ(run.result, 0) << c.source << "\n" << run.errors;
        EXPECT_EQ(run.text, c.output) << c.source;
    }
}

}  // namespace
