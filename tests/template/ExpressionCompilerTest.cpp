// The template expression compiler: the code it writes for operators, operands, database
// variables and calls, and its messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assembler/Function.h"
#include "assembler/FunctionManager.h"
#include "platform/StackThread.h"
#include "template/ExpressionCompiler.h"
#include "tests/template/CodeListing.h"
#include "values/Dictionary.h"
#include "values/Segment.h"

namespace {

// Result of one compile: code holds the listing when ok is true and the error text when it is
// false, so a single string comparison checks either outcome.
struct Compiled {
    bool ok;
    std::string code;  // the listing, or the error
    // OperatorCount after the compile. In these cases it counts binary and prefix operators but
    // not memb, elem or call: "l.item:price[2]" counts 0, "f(a + 1)" counts 1 for its add, and a
    // negative literal such as -5 adds nothing.
    int operators;
};

// Functions of the template: f(a), g(a, b), h(); builtins the host knows: upper(text).
Compiled CompileExpression(const std::string& text) {
    // Everything is fresh for each text, so no builtin has been imported yet and calls keep fixed
    // numbers: f is 0, g is 1, h is 2, and upper is 3 once it is first used.
    Dictionary dictionary;
    FunctionManager functions(&dictionary, 8);
    functions.DeclareExternal("f", 1, 0x11)->AddParameter(0, "a", 1);
    Function* g = functions.DeclareExternal("g", 1, 0x11);
    g->AddParameter(0, "a", 1);
    g->AddParameter(1, "b", 1);
    functions.DeclareExternal("h", 1, 0x11);
    // upper is declared only among the builtins. A call to it adds it to the template's functions
    // after h, which is why the listings show "call 3" for both UPPER and upper.
    FunctionManager builtins(&dictionary, 8);
    builtins.DeclareExternal("upper", 5, 1)->AddParameter(0, "text", 4);
    Segment segment(2);
    ExpressionCompiler compiler(&dictionary, &functions, &builtins, text.data(),
                                static_cast<int32_t>(text.size()), "", &segment, 0);
    // Only one of the two texts is kept: the listing when Compile succeeds, otherwise the error.
    Compiled compiled;
    compiled.ok = compiler.Compile();
    compiled.code =
        compiled.ok ? ListCode(segment, dictionary) : std::string(compiler.Error().Text());
    compiled.operators = compiler.OperatorCount();
    // Only after a success, the compiler's Position must have reached the segment's Size.
    if (compiled.ok) {
        EXPECT_EQ(compiler.Position(), segment.Size()) << text;
    }
    return compiled;
}

// Each case gives the listing, joined with "; ", and the operator count. Precedence shows in the
// order of emission: in "a + b * c" mul comes before add. Operators of equal rank bind left, as in
// "a - b - c", and AND and OR share a rank, so "a OR b AND c" emits or first.
TEST(ExpressionCompiler, Code) {
    // Integer literals keep 32 bits. Decimal runs from -2147483648 to 2147483647, and leading
    // zeros are ignored. Hex up to 32 significant bits wraps to signed: 0xFFFFFFFF gives -1 and
    // 0x80000000 gives -2147483648. Database names fold into pushdc: "db.d.total" and
    // "db.database.total" both become "db" "total", while "database.x" stays an ordinary name.
    const struct {
        const char* text;
        const char* code;
        int operators;
    } cases[] = {
        {"", "", 0},
        {"   ", "", 0},
        {"a", "pushnc \"a\"", 0},
        {"a + b * c", "pushnc \"a\"; pushnc \"b\"; pushnc \"c\"; mul; add", 2},
        {"a * b + c", "pushnc \"a\"; pushnc \"b\"; mul; pushnc \"c\"; add", 2},
        {"a - b - c", "pushnc \"a\"; pushnc \"b\"; sub; pushnc \"c\"; sub", 2},
        {"a + b * c + d", "pushnc \"a\"; pushnc \"b\"; pushnc \"c\"; mul; add; pushnc \"d\"; add",
         3},
        {"(a + b) * c", "pushnc \"a\"; pushnc \"b\"; add; pushnc \"c\"; mul", 2},
        {"a * (b + c)", "pushnc \"a\"; pushnc \"b\"; pushnc \"c\"; add; mul", 2},
        {"(a)", "pushnc \"a\"", 0},
        {"NOT a EQ b", "pushnc \"a\"; not; pushnc \"b\"; eq", 2},
        {"a EQ NOT b", "pushnc \"a\"; pushnc \"b\"; not; eq", 2},
        {"BITOC a + b", "pushnc \"a\"; pushnc \"b\"; add; bitoc", 2},
        {"-5 + 3", "pushi -5; pushi 3; add", 1},
        {"a - -5", "pushnc \"a\"; pushi -5; sub", 1},
        {" -a", "pushnc \"a\"; sub", 1},
        {"1.5", "pushf 1.5", 0},
        {"0x1F", "pushi 31", 0},
        {"2147483647", "pushi 2147483647", 0},
        {"-2147483648", "pushi -2147483648", 0},
        {"-00002147483648", "pushi -2147483648", 0},
        {"0xFFFFFFFF", "pushi -1", 0},
        {"0x00000000FFFFFFFF", "pushi -1", 0},
        {"0x80000000", "pushi -2147483648", 0},
        {".5", "pushf 0.5", 0},
        {"'It\\'s'", "pushc \"It's\"", 0},
        {"\"a\\b\"", "pushc \"a\\b\"", 0},
        {"a $ 'x'", "pushnc \"a\"; pushc \"x\"; cat", 1},
        {"l.item:price[2]", "pushnc \"l.item\"; pushc \"price\"; memb; pushi 2; elem", 0},
        {"l.a[l.i + 1]:b", "pushnc \"l.a\"; pushnc \"l.i\"; pushi 1; add; elem; pushc \"b\"; memb",
         1},
        {"d.total", "pushdc \"\" \"total\"", 0},
        {"db.d.total", "pushdc \"db\" \"total\"", 0},
        {"db.database.total", "pushdc \"db\" \"total\"", 0},
        {"x.d.total", "pushdc \"x\" \"total\"", 0},
        {"database.total", "pushdc \"\" \"total\"", 0},
        {"database.x", "pushnc \"database.x\"", 0},
        {"x and y", "pushnc \"x\"; pushnc \"y\"; and", 1},
        {"a OR b AND c", "pushnc \"a\"; pushnc \"b\"; or; pushnc \"c\"; and", 2},
        {"a EQ b AND c NE d", "pushnc \"a\"; pushnc \"b\"; eq; pushnc \"c\"; pushnc \"d\"; ne; and",
         3},
        {"a round 2", "pushnc \"a\"; pushi 2; rounds", 1},
        {"a mod 3 pow 2", "pushnc \"a\"; pushi 3; pushi 2; pow; mod", 2},
        {"ISNULL a", "pushnc \"a\"; isnull", 1},
        {"f(a + 1)", "pushnc \"a\"; pushi 1; add; call 0", 1},
        {"g('x,y', (1))", "pushc \"x,y\"; pushi 1; call 1", 0},
        {"h()", "call 2", 0},
        {"f(a,)", "pushnc \"a\"; call 0", 0},
        {"g(,a)", "pushnc \"a\"; call 1", 0},
        {"UPPER(a) $ upper(b)", "pushnc \"a\"; call 3; pushnc \"b\"; call 3; cat", 1},
    };
    // The three checks are separate, so a wrong count is still reported when the listing matches,
    // and a failed compile shows its error next to the text.
    for (const auto& c : cases) {
        Compiled compiled = CompileExpression(c.text);
        EXPECT_TRUE(compiled.ok) << c.text << ": " << compiled.code;
        EXPECT_EQ(compiled.code, c.code) << c.text;
        EXPECT_EQ(compiled.operators, c.operators) << c.text;
    }
}

// A long quoted string, made here, is one constant of exactly its bytes without the quotes and
// with each escaping backslash dropped.
TEST(ExpressionCompiler, LongStrings) {
    std::string body;
    std::string expected;
    // The body grows past 1 MiB (1 << 20 bytes). Each piece carries an escaped single quote, an
    // escaped double quote and a counter, so a dropped or shifted byte anywhere shows up as a
    // mismatch.
    for (int i = 0; body.size() < (1u << 20); i++) {
        body += "ab\\'c\\\"" + std::to_string(i);
        expected += "ab'c\"" + std::to_string(i);
    }
    // The same body is wrapped in each kind of quote in turn, so either string must accept both
    // quotes when escaped and drop each escaping backslash.
    for (char quote : {'\'', '"'}) {
        Compiled compiled = CompileExpression(quote + body + quote);
        // On failure code holds only the error; the message is cut to 200 bytes so a long text
        // cannot flood the log.
        ASSERT_TRUE(compiled.ok) << compiled.code.substr(0, 200);
        EXPECT_EQ(compiled.code, "pushc \"" + expected + "\"");
    }
}

// Each text must fail with exactly its message, capitals included. The messages differ even for
// similar faults: "(a + b" and "f(a" give different parenthesis texts. A minus at the very start,
// as in "-a", fails, while " -a" in the Code cases compiles. "2147483648" is out of range in
// decimal, and "0x100000000" needs 33 bits.
TEST(ExpressionCompiler, Errors) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"-a", "Argument expected in Expression"},
        {"a +", "Found additional argument '+' while looking for operator"},
        {"a + ", "Argument expected in Expression"},
        {"a EQ", "Argument expected in Expression"},
        {"l.in EQ 1", "Argument expected in Expression"},
        {"x ANDY", "Found additional argument 'A' while looking for operator"},
        {"a++", "Invalid operator found in expression"},
        {"++a", "Invalid operator found in expression"},
        {"(a + b", "Mismatched Parentheses in Expression"},
        {"f(a", "Mismatched Parentheses found in Expression"},
        {"a[1", "Mismatched Parentheses found in Expression"},
        {"'abc", "Mismatched Quotes found in Expression"},
        {"a#", "Invalid Argument '#' in Expression"},
        {"#a", "Invalid Argument '#' Found in expression"},
        {"1.2.3", "Found additional argument '.' while looking for operator"},
        {"2147483648", "Integer out of range in Expression"},
        {"-2147483649", "Integer out of range in Expression"},
        {"4294967297", "Integer out of range in Expression"},
        {"99999999999999999999999", "Integer out of range in Expression"},
        {"a + 0x100000000", "Integer out of range in Expression"},
        {"f(10000000000)", "Integer out of range in Expression"},
        {"a b", "Found additional argument 'b' while looking for operator"},
        {"nothing(1)", "Unable to find function 'nothing'"},
        {"f()", "Function 'f' is defined with 1 parameters and was called with 0"},
        {"f(1, 2)", "Function 'f' is defined with 1 parameters and was called with 2"},
        {"h(a)", "Function 'h' is defined with 0 parameters and was called with 1"},
        // An empty index or group holds no operand for its operator.
        {"a[]", "Argument expected in Expression"},
        {"a[ ]", "Argument expected in Expression"},
        {"a:b[]", "Argument expected in Expression"},
        {"a[1][]", "Argument expected in Expression"},
        {"a[()]", "Argument expected in Expression"},
        {"()", "Argument expected in Expression"},
        {"a + ( )", "Argument expected in Expression"},
        {"f(())", "Argument expected in Expression"},
    };
    // Only ok and the message are checked, since a failed compile yields no listing.
    for (const auto& c : cases) {
        Compiled compiled = CompileExpression(c.text);
        EXPECT_FALSE(compiled.ok) << c.text;
        EXPECT_EQ(compiled.code, c.error) << c.text;
    }
}

// Nesting, at its limit and one level past it, compiled on a thread with an engine's small stack.
// The texts are `levels` copies of open, then inner, then `levels` copies of close.
TEST(ExpressionCompiler, NestingIsLimitedOnASmallStack) {
    // The limit comes from the compiler itself, so these cases follow it if it changes. Forms that
    // spend two levels per copy, an index or call holding a parenthesised sum, or two prefix
    // operators, reach the limit at half the copies.
    constexpr int kLimit = ExpressionCompiler::kMaxNesting;
    const struct {
        const char* open;
        const char* inner;
        const char* close;
        int levels;  // the most that compile
    } cases[] = {
        {"(", "1", ")", kLimit},
        {"f(", "1", ")", kLimit},
        {"a[", "1", "]", kLimit},
        {"a[1 + (", "1", ")]", kLimit / 2},
        {"f(1 + ", "1", ")", kLimit / 2},
        // The first prefix operator sits on the expression's own level.
        {"NOT ", "a", "", kLimit + 1},
        {"ISNULL NOT ", "a", "", (kLimit + 1) / 2},
    };
    // Texts and results share one struct so that a single pointer hands both to the thread body.
    // Every check runs afterwards, on the test's own thread.
    struct Run {
        std::vector<std::string> texts;
        std::vector<Compiled> results;
    } run;
    // Builds a text of the given depth: for {"f(", "1", ")"} and 2 levels it gives "f(f(1))".
    auto nested = [](const auto& c, int levels) {
        std::string text;
        for (int i = 0; i < levels; i++) text += c.open;
        text += c.inner;
        for (int i = 0; i < levels; i++) text += c.close;
        return text;
    };
    // Each case adds three texts, in the order: at the limit, one past it, far past it. So an
    // index with i % 3 == 0 marks the text that must compile.
    for (const auto& c : cases) {
        run.texts.push_back(nested(c, c.levels));
        run.texts.push_back(nested(c, c.levels + 1));
        // Far past the limit, as a crafted template would be.
        run.texts.push_back(nested(c, 50000));
    }
    // All compiles run inside the thread that RunWithStack starts, so the nesting limit is
    // exercised under its 256 KiB stack.
    auto body = [](void* context) {
        Run* run = static_cast<Run*>(context);
        for (const std::string& text : run->texts) run->results.push_back(CompileExpression(text));
    };
    // The run must succeed, and results must pair one to one with texts, before any result is
    // inspected.
    ASSERT_TRUE(RunWithStack(256 * 1024, body, &run));
    ASSERT_EQ(run.results.size(), run.texts.size());
    for (size_t i = 0; i < run.texts.size(); i++) {
        const Compiled& compiled = run.results[i];
        // Messages show only the first 20 bytes and the length; the far texts run to hundreds of
        // kilobytes, for example 100001 bytes for 50000 plain parentheses around "1".
        std::string shape =
            run.texts[i].substr(0, 20) + "... (" + std::to_string(run.texts[i].size()) + " bytes)";
        if (i % 3 == 0) {
            EXPECT_TRUE(compiled.ok) << shape << ": " << compiled.code;
        } else {
            // One level past the limit and far past it must fail with the same message.
            EXPECT_FALSE(compiled.ok) << shape;
            EXPECT_EQ(compiled.code, "Too many nested levels in Expression") << shape;
        }
    }
}

// A builtin used by the template is copied into the template's own function manager on first use.
// Later uses, in either case, reuse that entry.
TEST(ExpressionCompiler, ImportedBuiltinsJoinTheTemplatesFunctions) {
    Dictionary dictionary;
    FunctionManager functions(&dictionary, 8);
    FunctionManager builtins(&dictionary, 8);
    builtins.DeclareExternal("upper", 5, 1)->AddParameter(1, "text", 4);
    Segment segment(1);
    std::string text = "upper(a) $ UPPER(b)";
    ExpressionCompiler compiler(&dictionary, &functions, &builtins, text.data(),
                                static_cast<int32_t>(text.size()), "", &segment, 0);
    ASSERT_TRUE(compiler.Compile()) << compiler.Error().Text();
    // upper is called twice, once as UPPER, yet exactly one function has been added.
    ASSERT_EQ(functions.Count(), 1);
    Function* upper = functions.At(0);
    EXPECT_STREQ(upper->Name().Text(), "upper");
    EXPECT_EQ(upper->Flags() & kFunctionExternal, kFunctionExternal);
    // The copy is marked external and has no segment of its own, shown as -1. Its parameter is
    // checked for the by-reference value of 1.
    EXPECT_EQ(upper->Segment(), -1);
    EXPECT_EQ(upper->Parameters().First()->ByReference(), 1);
}

}  // namespace
