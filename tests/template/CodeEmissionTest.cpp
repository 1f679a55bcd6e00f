// The code of compiled templates: template_items and template_render for each kind of fragment,
// with jumps shown as the instructions they lead to, and the generation errors.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "assembler/Function.h"
#include "assembler/FunctionManager.h"
#include "template/ExpressionCompiler.h"
#include "template/tcCompileContext.h"
#include "template/tcParser.h"
#include "tests/template/CodeListing.h"
#include "values/Dictionary.h"
#include "values/Segment.h"
#include "values/SegmentManager.h"

namespace {

// Everything one template's generation gives the tests, so that each test compares text rather
// than walking segments itself.
struct Generated {
    // The value GenerateRender returned: 1 where the render function was made, 0 where generation
    // failed (the Errors cases).
    int ok = 0;
    std::string error;  // with its line prefix
    // The listing of the items function, e.g. "pushi 0; ret" for a template without items.
    std::string items;
    std::string render;                   // after sourcefile
    int32_t locals = 0;                   // entries of the render function's locals table
    std::vector<std::string> call_texts;  // of items and fragment renders, in dictionary order
};

// Parses and compiles `text` against a fresh dictionary and function set, then generates the items
// and render functions and lists them. Parse, compile and unclosed-tag failures are recorded with
// EXPECT rather than ASSERT, since gtest's ASSERT macros only work in functions that return void;
// generation still goes on, so a test sees both the failure and whatever was emitted.
Generated Generate(const std::string& text, const char* target = "site/page.zkc") {
    Dictionary dictionary;
    FunctionManager builtins(&dictionary, 8);
    // Declaring upper lets <zkt:eval expr="upper(l.x)"/> compile; a name that is not declared
    // fails with "Unable to find function", as an Errors case shows.
    builtins.DeclareExternal("upper", 5, 1)->AddParameter(0, "text", 4);
    tcCompileContext context(target, nullptr, &dictionary, &builtins, 0);
    tcParser parser;
    parser.SetSource(text.data(), static_cast<int32_t>(text.size()));
    Generated generated;
    EXPECT_EQ(parser.Parse(), 1) << text << ": " << parser.Error().Text();
    EXPECT_EQ(parser.Compile(&context), 1) << text << ": " << parser.Error().Text();
    EXPECT_EQ(context.CheckUnclosed(), 1) << text;
    // The listings below read the items function from segment 1 and the render function from
    // segment 2.
    context.Segments()->StartSegment();
    context.GenerateItems();
    generated.ok = context.GenerateRender();
    // Taken whether or not generation failed; on success the tests only print it beside a failed
    // expectation.
    generated.error = context.ErrorText(nullptr, true);
    Segment* items = context.Segments()->GetSegment(1);
    Segment* render = context.Segments()->GetSegment(2);
    generated.items = ListCode(*items, dictionary);
    std::string full = ListCode(*render, dictionary);
    // Leave out the sourcefile instruction every render starts with.
    std::string head = "sourcefile \"" + std::string(context.SourceName()) + "\"";
    // Only recorded on a mismatch: the cut below goes by the head's length either way.
    EXPECT_EQ(full.substr(0, head.size()), head) << text;
    // The 2 skips the "; " after the head: "sourcefile \"site/page.zkc\"; lineno 1; …" leaves
    // "lineno 1; …". A listing no longer than head plus separator leaves the render empty.
    generated.render = full.size() > head.size() + 2 ? full.substr(head.size() + 2) : "";
    // Counts every local the render function declared, including ones no instruction uses; Loops
    // checks it for nested foreach loops.
    generated.locals = context.Functions()->Find("template_render", -1)->Locals().Entries();
    for (int32_t i = 0; i < dictionary.Count(); i++) {
        int32_t length = 0;
        const char* entry = dictionary.Get(i, &length);
        std::string text(entry, static_cast<size_t>(length));
        // rfind(prefix, 0) == 0 is a starts-with test; the three prefixes cannot all match one
        // text, so each entry is kept at most once.
        for (const char* function : {"component_start(", "component_end(", "fragment_render("}) {
            if (text.rfind(function, 0) == 0) generated.call_texts.push_back(text);
        }
    }
    return generated;
}

// Each case gives a template and the full render listing it must produce with the default target.
TEST(CodeEmission, TextAndOutputFlags) {
    const struct {
        const char* text;
        const char* render;
    } cases[] = {
        {"Hi", "lineno 1; pushc \"Hi\"; out_comp; retn"},
        // Runs of blanks, tabs and line ends keep their first character.
        {"a  \t\n b", "lineno 2; pushc \"a b\"; out_comp; retn"},
        {"<zkt:zirk output=\"off\"/>Hi<zkt:zirk output=\"on\"/>Ho",
         "lineno 1; lineno 1; lineno 1; lineno 1; pushc \"Ho\"; out_comp; retn"},
        {"<zkt:zirk compresswhitespace=\"off\"/>a  b",
         "lineno 1; stdoutput 0; lineno 1; pushc \"a  b\"; out_comp; retn"},
        {"<zkt:exit/>", "lineno 1; retn; retn"},
        {"<zkt:assign name=\"l.x\" value=\"1 + 2\"/><zkt:assign name=\"l.y\" value=\" \"/>",
         "lineno 1; pushi 1; pushi 2; add; popnc \"l.x\"; lineno 1; retn"},
        {"<zkt:eval expr=\"upper(l.x)\"/>", "lineno 1; pushnc \"l.x\"; call 7; out; retn"},
    };
    // Every case runs even after one fails; the template text in the message tells which.
    for (const auto& c : cases) {
        Generated generated = Generate(c.text);
        EXPECT_EQ(generated.ok, 1) << c.text << ": " << generated.error;
        EXPECT_EQ(generated.render, c.render) << c.text;
    }
}

// Jump labels count instructions from the sourcefile instruction, which is #0.
TEST(CodeEmission, Items) {
    // The items function returns its item count: 0 here, 2 below, where each item is stored at its
    // position counted from 1 in the order of the template (b at 1, a at 2). The quote in it's is
    // written \' in the call texts.
    Generated none = Generate("text");
    EXPECT_EQ(none.items, "pushi 0; ret");
    Generated used =
        Generate("<zkt:item name=\"b\"/><zkt:item name=\"a\" param=\"it's\">x</zkt:item>&zkt:B;");
    EXPECT_EQ(used.items,
              "pushc \"b\"; pushl 0; pushi 1; elem; store; "
              "pushc \"a\"; pushl 0; pushi 2; elem; store; pushi 2; ret");
    // A self-closing item gets its start and end calls back to back; one with content has the
    // content's code between them. &zkt:B; is an entity read of member B of local 1, not an item.
    EXPECT_EQ(
        used.render,
        "lineno 1; pushg 0; pushc \"component_start(l.settings,'b','')\"; do_function; out; "
        "lineno 1; pushg 0; pushc \"component_end(l.settings,'b','')\"; do_function; out; "
        "lineno 1; pushg 0; pushc \"component_start(l.settings,'a','it\\'s')\"; do_function; out; "
        "lineno 1; pushc \"x\"; out_comp; "
        "lineno 1; pushg 0; pushc \"component_end(l.settings,'a','it\\'s')\"; do_function; out; "
        "lineno 1; pushl 1; pushc \"B\"; memb_ro; out; retn");
}

// Worked trace of the first case: lineno #1, pushnc #2, pushi #3, ne #4, jmp_eq #5, lineno #6,
// pushc #7, out_comp #8, lineno #9, retn #10, so a false condition jumps straight to retn. In the
// while case, whilecontinue and the loop's end jump back to #2, where the condition is pushed
// again, and whilestop jumps to retn at #13, as the false condition does.
TEST(CodeEmission, Conditions) {
    const struct {
        const char* text;
        const char* render;
    } cases[] = {
        {"<zkt:if expr=\"a\">x</zkt:if>",
         "lineno 1; pushnc \"a\"; pushi 0; ne; jmp_eq #10; lineno 1; pushc \"x\"; out_comp; lineno "
         "1; retn"},
        {"<zkt:if expr=\"a EQ 1\"></zkt:if>",
         "lineno 1; pushnc \"a\"; pushi 1; eq; jmp_eq #7; lineno 1; retn"},
        // An empty condition has no line of its own.
        {"<zkt:if expr=\"\">x</zkt:if>",
         "lineno 0; pushi 0; jmp_eq #8; lineno 1; pushc \"x\"; out_comp; lineno 1; retn"},
        {"<zkt:if expr=\"a\">x<zkt:elseif expr=\"b\">y<zkt:else>z</zkt:if>",
         "lineno 1; pushnc \"a\"; pushi 0; ne; jmp_eq #11; "           // 1-5
         "lineno 1; pushc \"x\"; out_comp; "                           // 6-8
         "lineno 1; jmp #24; pushnc \"b\"; pushi 0; ne; jmp_eq #20; "  // 9-14
         "lineno 1; pushc \"y\"; out_comp; "                           // 15-17
         "lineno 1; jmp #24; "                                         // 18-19
         "lineno 1; pushc \"z\"; out_comp; "                           // 20-22
         "lineno 1; retn"},                                            // 23-24
        {"<zkt:while expr=\"a\">x<zkt:whilecontinue/><zkt:whilestop/></zkt:while>",
         "lineno 1; pushnc \"a\"; jmp_eq #13; lineno 1; pushc \"x\"; out_comp; "
         "lineno 1; jmp #2; lineno 1; jmp #13; lineno 1; jmp #2; retn"},
    };
    for (const auto& c : cases) {
        Generated generated = Generate(c.text);
        EXPECT_EQ(generated.ok, 1) << c.text << ": " << generated.error;
        EXPECT_EQ(generated.render, c.render) << c.text;
    }
}

// Local 2 is the position, starting at 0 and raised by 1 before each element's reference is built,
// so the first element is [1]; local 3 holds the bound from call 2. Counting from sourcefile #0,
// jmp_eq #33 and foreachstop's jmp #33 both land on retn, and the loop's end jumps back to the
// comparison at #11.
TEST(CodeEmission, Loops) {
    Generated one = Generate(
        "<zkt:foreach iterator=\"p\" array=\"shop:items\"><zkt:foreachstop/></zkt:foreach>");
    EXPECT_EQ(one.render,
              "lineno 1; pushi 0; popl 2; pushl 1; pushc \"shop\"; memb; pushc \"items\"; memb; "
              "call 2; popl 3; "
              "pushl 2; pushl 3; lt; jmp_eq #33; "
              "pushl 2; pushi 1; add; popl 2; "
              "pushc \"l.settings:shop:items[\"; pushl 2; cat; pushc \"]\"; cat; pushn; pushl 1; "
              "pushc \"p\"; memb; refer; "
              "lineno 1; jmp #33; lineno 1; jmp #11; retn");
    // An array under global: starts from pushg 0 instead of local 1, and its reference text starts
    // with g. instead of l.settings.
    Generated global = Generate("<zkt:foreach iterator=\"p\" array=\"global:rows\"></zkt:foreach>");
    EXPECT_NE(global.render.find("pushg 0; call 2; popl 3;"), std::string::npos) << global.render;
    EXPECT_NE(global.render.find("pushc \"g.rows[\""), std::string::npos) << global.render;

    // Nested loops use the locals 2 and 3, then 4 and 5; a later loop at depth 1 takes 2 and 3
    // again without declaring them anew.
    Generated nested = Generate(
        "<zkt:foreach iterator=\"a\" array=\"x\"><zkt:foreach iterator=\"b\" array=\"a:y\">"
        "</zkt:foreach></zkt:foreach><zkt:foreach iterator=\"c\" array=\"z\"></zkt:foreach>");
    EXPECT_NE(nested.render.find("popl 4"), std::string::npos);
    EXPECT_EQ(nested.locals, 6);  // page, settings, pos1, count1, pos2, count2
    // No third pair of locals: the third loop, at depth 1 again, does not add any.
    EXPECT_EQ(nested.render.find("popl 6"), std::string::npos);
    // The last "pushi 0; popl 2" belongs to the third loop, so finding it after the inner loop's
    // popl 4 shows that it reuses locals 2 and 3.
    size_t third = nested.render.rfind("pushi 0; popl 2");
    EXPECT_GT(third, nested.render.find("popl 4"));
}

TEST(CodeEmission, FragmentsAndEntities) {
    // The scratch variable's name is written out in full; it is pushed by name and also passed
    // inside the call text. tagerror 22 0 and tagerror 22 3 bracket the do_function.
    Generated plain = Generate("<zkt:fragment code=\"menu\"/>", "site/page.zkc");
    std::string scratch = "l.__scratch_fragment_0_829bbe3684c468c2171e7c7128b8ed19";
    EXPECT_EQ(plain.render, "lineno 1; pushnc \"" + scratch +
                                "\"; pushg 0; "
                                "pushc \"fragment_render(l.settings,'menu'," +
                                scratch +
                                ")\"; tagerror 22 0; "
                                "do_function; tagerror 22 3; out; retn");
    Generated shared = Generate("<zkt:fragment code=\"m\" share=\"global:nav:top\"/>");
    // Compares the first 100 characters with find(...) == 0, a starts-with test on the shared
    // fragment's opening.
    EXPECT_EQ(shared.render.substr(0, 100).find("lineno 1; pushg 0; pushc \"top\"; memb; pushnc"),
              0u)
        << shared.render;
    EXPECT_NE(shared.render.find("refer; pushg 1;"), std::string::npos) << shared.render;

    // Entity reads go through memb_ro and elem_ro from local 1, or from pushg 0 under global:. The
    // zkta, zkte, zktj and zkts forms add call 0, 1, 3 and 4 after the read, and &zkt: adds none.
    const struct {
        const char* text;
        const char* render;
    } cases[] = {
        {"&zkt:a:b[2]:c;",
         "lineno 1; pushl 1; pushc \"a\"; memb_ro; pushc \"b\"; memb_ro; pushi 2; "
         "elem_ro; pushc \"c\"; memb_ro; out; retn"},
        {"&zkta:global:g[1][2];",
         "lineno 1; pushg 0; pushi 1; elem_ro; pushi 2; elem_ro; call 0; out; retn"},
        {"&zkte:x;", "lineno 1; pushl 1; pushc \"x\"; memb_ro; call 1; out; retn"},
        {"&zktj:x;", "lineno 1; pushl 1; pushc \"x\"; memb_ro; call 3; out; retn"},
        {"&zkts:x;", "lineno 1; pushl 1; pushc \"x\"; memb_ro; call 4; out; retn"},
    };
    for (const auto& c : cases) {
        Generated generated = Generate(c.text);
        EXPECT_EQ(generated.ok, 1) << c.text << ": " << generated.error;
        EXPECT_EQ(generated.render, c.render) << c.text;
    }
}

// A do with a value but no name drops the result with pop; with a name it stores it with popnc. In
// the first zkt:call case httpn's second operand, 10, is the count of values pushed before it (u,
// GET, six empty strings, 5 and one more empty string); with flags it is 12. Counting from
// sourcefile #0, callcontinue and http_loop go back to #15, the first instruction of the body, and
// callstop and httpn both go to spop at #24.
TEST(CodeEmission, DoCallAndCapture) {
    const struct {
        const char* text;
        const char* render;
    } cases[] = {
        {"<zkt:do file=\"'lib.zkc'\" />",
         "lineno 1; pushc \"lib.zkc\"; tagerror 22 0; do_file; tagerror 22 3; retn"},
        {"<zkt:do file=\"'lib.zkc'\" value=\"f(1)\" name=\"l.r\"/>",
         "lineno 1; pushc \"lib.zkc\"; tagerror 22 0; pushc \"f(1)\"; do_function; popnc \"l.r\"; "
         "tagerror 22 3; retn"},
        {"<zkt:do file=\"'lib.zkc'\" value=\"f(1)\"/>",
         "lineno 1; pushc \"lib.zkc\"; tagerror 22 0; pushc \"f(1)\"; do_function; pop; "
         "tagerror 22 3; retn"},
        {"<zkt:call action=\"'u'\" method=\"'GET'\" "
         "timeout=\"5\">b<zkt:callcontinue/><zkt:callstop/>"
         "</zkt:call>",
         "lineno 1; tagerror 14 0; spush; pushc \"u\"; pushc \"GET\"; pushc \"\"; pushc \"\"; "
         "pushc \"\"; pushc \"\"; pushc \"\"; pushc \"\"; pushi 5; pushc \"\"; httpn #24 10; "
         "lineno 1; pushc \"b\"; out_comp; lineno 1; jmp #15; lineno 1; http_stop #24; "
         "lineno 1; http_loop #15; spop; tagerror 14 3; retn"},
        {"<zkt:call action=\"'u'\" method=\"'GET'\" flags=\"1\"></zkt:call>",
         "lineno 1; tagerror 14 0; spush; pushc \"u\"; pushc \"GET\"; pushc \"\"; pushc \"\"; "
         "pushc \"\"; pushc \"\"; pushc \"\"; pushc \"\"; pushc \"\"; pushc \"\"; pushc \"\"; "
         "pushi 1; httpn #19 12; lineno 1; http_loop #17; spop; tagerror 14 3; retn"},
        {"<zkt:capture variable=\"l.c\">x</zkt:capture>",
         "lineno 1; pushnc \"l.c\"; capture; lineno 1; pushc \"x\"; out_comp; lineno 1; "
         "capture_end; retn"},
    };
    for (const auto& c : cases) {
        Generated generated = Generate(c.text);
        EXPECT_EQ(generated.ok, 1) << c.text << ": " << generated.error;
        EXPECT_EQ(generated.render, c.render) << c.text;
    }
}

// The engine reads a call text as an expression: each must compile back to the values the
// template gave, quotes and backslashes included (a backslash before a quote escapes it).
TEST(CodeEmission, CallTextsReadBack) {
    // Raw strings keep the backslashes as the template author writes them: C:\dir\x must read back
    // unchanged, while a\'b and \"hi\" lose the backslash before their quotes.
    Generated generated = Generate(
        R"(<zkt:item name="it's" param="C:\dir\x">b</zkt:item>)"
        R"(<zkt:item name="a\'b" param="say \"hi\" 'now'"/><zkt:fragment code="it's\menu"/>)");
    ASSERT_EQ(generated.ok, 1) << generated.error;
    // In dictionary order: it's start and end, a'b start and end, then the fragment. The fifth
    // entry ends partway through the scratch name, so the rest of the name is not compared.
    const char* expected[] = {
        R"(pushnc "l.settings"; pushc "it's"; pushc "C:\dir\x"; call 0)",
        R"(pushnc "l.settings"; pushc "it's"; pushc "C:\dir\x"; call 1)",
        R"(pushnc "l.settings"; pushc "a'b"; pushc "say "hi" 'now'"; call 0)",
        R"(pushnc "l.settings"; pushc "a'b"; pushc "say "hi" 'now'"; call 1)",
        R"(pushnc "l.settings"; pushc "it's\menu"; pushnc "l.__scratch_fragment_0_)",
    };
    // ASSERT stops the loop from indexing past `expected` when the count differs.
    ASSERT_EQ(generated.call_texts.size(), std::size(expected));
    for (size_t i = 0; i < generated.call_texts.size(); i++) {
        // Each text gets a dictionary and function set of its own, so entries from one text cannot
        // leak into the next text's listing.
        const std::string& text = generated.call_texts[i];
        Dictionary dictionary;
        FunctionManager functions(&dictionary, 8);
        for (const char* name : {"component_start", "component_end", "fragment_render"}) {
            Function* function = functions.DeclareExternal(name, -1, 0x11);
            for (int p = 0; p < 3; p++) function->AddParameter(p, "p", 1);
        }
        Segment segment(1);
        ExpressionCompiler compiler(&dictionary, &functions, nullptr, text.data(),
                                    static_cast<int32_t>(text.size()), "", &segment, 0);
        ASSERT_TRUE(compiler.Compile()) << text << ": " << compiler.Error().Text();
        std::string listing = ListCode(segment, dictionary);
        // Only the first strlen(expected[i]) characters are compared, so whatever follows "call
        // 0", "call 1" or the scratch prefix is ignored.
        EXPECT_EQ(listing.substr(0, std::strlen(expected[i])), expected[i]) << text;
    }
}

TEST(CodeEmission, Errors) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"\n&zkt:items[0];", "Line 2: Array index must be positive"},
        {"&zkt:items[];", "Line 1: Array index must be positive"},
        {"&zkt:items[x];", "Line 1: Expected an integer, found 'x'"},
        {"&zkt:items[2]y;", "Line 1: Expected [ or :, found 'y'"},
        {"&zkt:items[2 ", "Line 1: Expected an integer"},
        {"&zkt:items[4294967297];", "Line 1: Expected an integer, found '4294967297'"},
        {"<zkt:call action=\"a\" method=\"m\" pin-digest=\"\"></zkt:call>",
         "Line 1: zkt:call must use both the \"pin-algorithm\" and \"pin-digest\" attributes"},
        {"<zkt:call action=\"a\" method=\"m\" certfile=\"c\" certvalue=\"v\"></zkt:call>",
         "Line 1: zkt:call may not use both the \"certfile\" and the \"certvalue\" attributes"},
        {"x\n<zkt:eval expr=\"nothing(1)\"/>",
         "Line 2: Expression compilation failed: Unable to find function 'nothing'"},
        {"<zkt:if expr=\"a +\"></zkt:if>",
         "Line 1: Expression compilation failed: Found additional argument '+' while looking for "
         "operator"},
    };
    // ok must be 0 and the error must match exactly, line prefix included.
    for (const auto& c : cases) {
        Generated generated = Generate(c.text);
        EXPECT_EQ(generated.ok, 0) << c.text;
        EXPECT_EQ(generated.error, c.error) << c.text;
    }
}

}  // namespace
