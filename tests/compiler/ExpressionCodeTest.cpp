// Expressions: the code of operators, precedence and operands, calls, inline
// calls, `++`/`--` on both engine paths, -O splitting, and the diagnostics of
// malformed expressions. Each expression stands in <ZkEVAL EXPR="{...}">,
// whose code is the expression followed by `out`.
#include <gtest/gtest.h>

#include "CodeText.h"

namespace {

// Wraps the expression in an EVAL tag, so each expected code ends in `out`; for example, Eval("1 +
// 2") compiles `<ZkEVAL EXPR="{1 + 2}">`, and any options such as {"-C", "5.0"} are passed on
// unchanged.
CodeRun Eval(const std::string& expression, std::vector<std::string> options = {}) {
    return CompileCode("<ZkEVAL EXPR=\"{" + expression + "}\">", std::move(options));
}

// Scratch local names end in the suffix kEmptyPathDigest; building the expected name from it keeps
// the expectations free of that suffix's value.
std::string Scratch(const std::string& name) { return name + kEmptyPathDigest; }

// The emitted order shows precedence: in "1 + 2 * 3" mul comes before add, while in "bitoc 1 + 2"
// bitoc comes after add. Operator words are matched without regard to case ("EQ", "Or"). Each
// distinct local gets one l_N slot, reused on repeats, and string constants are numbered s_1, s_2…
// in source order.
TEST(ExpressionCode, OperatorsAndPrecedence) {
    // One expression and the whole text it must compile to.
    struct Case {
        const char* expression;
        const char* code;
    } cases[] = {
        {"1 + 2 * 3", "  lineno 1\n  pushi 1\n  pushi 2\n  pushi 3\n  mul\n  add\n  out"},
        {"1 - 2 - 3", "  lineno 1\n  pushi 1\n  pushi 2\n  sub\n  pushi 3\n  sub\n  out"},
        {"(1 + 2) * 3", "  lineno 1\n  pushi 1\n  pushi 2\n  add\n  pushi 3\n  mul\n  out"},
        {"2 pow 3 mod 4 / 5",
         "  lineno 1\n  pushi 2\n  pushi 3\n  pow\n  pushi 4\n  mod\n  pushi 5\n  div\n  out"},
        {"not not l.a", ".local l_0 \"a\"\n  lineno 1\n  pushl l_0\n  not\n  not\n  out"},
        {"l.a eq 1 and l.b ne 2",
         ".local l_0 \"a\"\n.local l_1 \"b\"\n  lineno 1\n  pushl l_0\n  pushi 1\n  eq\n  pushl "
         "l_1\n  pushi 2\n  ne\n"
         "  and\n  out"},
        {"l.a EQ 1 Or l.a gt 2 OR l.a ge 3 or l.a lt 4 or l.a le 5",
         ".local l_0 \"a\"\n  lineno 1\n  pushl l_0\n  pushi 1\n  eq\n  pushl l_0\n  pushi 2\n  "
         "gt\n  or\n  pushl l_0\n"
         "  pushi 3\n  ge\n  or\n  pushl l_0\n  pushi 4\n  lt\n  or\n  pushl l_0\n  pushi 5\n  "
         "le\n  or\n  out"},
        {"1 bitand 2 bitor 3 bitxor 4 bitsl 5 bitsr 6",
         "  lineno 1\n  pushi 1\n  pushi 2\n  bitand\n  pushi 3\n  bitor\n  pushi 4\n  bitxor\n  "
         "pushi 5\n  bitsl\n"
         "  pushi 6\n  bitsr\n  out"},
        {"bitoc 1 + 2", "  lineno 1\n  pushi 1\n  pushi 2\n  add\n  bitoc\n  out"},
        // A one-operand operator after a two-operand one waits for its operand.
        {"1 + bitoc 2 * 3",
         "  lineno 1\n  pushi 1\n  pushi 2\n  pushi 3\n  mul\n  bitoc\n  add\n  out"},
        {"2 * bitoc 1", "  lineno 1\n  pushi 2\n  pushi 1\n  bitoc\n  mul\n  out"},
        {"1 - not 2", "  lineno 1\n  pushi 1\n  pushi 2\n  not\n  sub\n  out"},
        {"isnull l.a", ".local l_0 \"a\"\n  lineno 1\n  pushl l_0\n  isnull\n  out"},
        {"1.5 round 1", "  lineno 1\n  pushf 1.5\n  pushi 1\n  rounds\n  out"},
        {"'a' in 'b' or 'c' cin 'd' or 'e' ein 'f' or 'g' ecin 'h'",
         ".string s_1 \"a\"\n.string s_2 \"b\"\n.string s_3 \"c\"\n.string s_4 \"d\"\n.string s_5 "
         "\"e\"\n"
         ".string s_6 \"f\"\n.string s_7 \"g\"\n.string s_8 \"h\"\n  lineno 1\n  pushc s_1\n  "
         "pushc s_2\n  in\n"
         "  pushc s_3\n  pushc s_4\n  cin\n  or\n  pushc s_5\n  pushc s_6\n  ein\n  or\n  pushc "
         "s_7\n  pushc s_8\n"
         "  ecin\n  or\n  out"},
        {"'x' crypt 'y' $ 'z'",
         ".string s_1 \"x\"\n.string s_2 \"y\"\n.string s_3 \"z\"\n  lineno 1\n  pushc s_1\n  "
         "pushc s_2\n  crypt\n"
         "  pushc s_3\n  cat\n  out"},
    };
    // The expression is streamed into each failure message so a failing case can be identified,
    // and every case must also compile without errors.
    for (const Case& c : cases) {
        CodeRun run = Eval(c.expression);
        EXPECT_EQ(run.code, c.code) << c.expression;
        EXPECT_EQ(run.errors, "") << c.expression;
    }
}

// Literals, names and accessors. A leading minus is folded into a number (pushi -5, pushf -0.5). A
// bare word becomes a name constant (pushnc), including "-l.x". A three-part dotted name compiles
// to pushdc with two strings. Each read-only `:` or `[]` access adds a `.version 1.3` line after
// its instruction.
TEST(ExpressionCode, Operands) {
    struct Case {
        const char* expression;
        const char* code;
    } cases[] = {
        {"-5", "  lineno 1\n  pushi -5\n  out"},
        {"-.5", "  lineno 1\n  pushf -0.5\n  out"},
        {".5", "  lineno 1\n  pushf 0.5\n  out"},
        {"0x1F", "  lineno 1\n  pushi 0x1F\n  out"},
        {"a - -1", ".string s_1 \"a\"\n  lineno 1\n  pushnc s_1\n  pushi -1\n  sub\n  out"},
        {"a-1", ".string s_1 \"a\"\n  lineno 1\n  pushnc s_1\n  pushi 1\n  sub\n  out"},
        {"-(1)", "  lineno 1\n  pushi 1\n  out"},
        {"-l.x", ".string s_1 \"-l.x\"\n  lineno 1\n  pushnc s_1\n  out"},
        // A backslash in a name lets the byte after it in, and is itself dropped.
        {"l.a\\-b + l.c",
         ".local l_0 \"a-b\"\n.local l_1 \"c\"\n  lineno 1\n  pushl l_0\n  pushl l_1\n  add\n  "
         "out"},
        {"'abc' $ l.x",
         ".string s_1 \"abc\"\n.local l_0 \"x\"\n  lineno 1\n  pushc s_1\n  pushl l_0\n  cat\n  "
         "out"},
        {"g.a $ s.b",
         ".global l_0 \"a\"\n.system sys_0 \"b\"\n  lineno 1\n  pushg l_0\n  pushs sys_0\n  cat\n  "
         "out"},
        {"d.f $ db.d.f",
         ".string s_1 \"d.f\"\n.string s_2 \"db\"\n.string s_3 \"f\"\n  lineno 1\n  pushnc s_1\n  "
         "pushdc s_2, s_3\n"
         "  cat\n  out"},
        {"l.a\\-b", ".local l_0 \"a-b\"\n  lineno 1\n  pushl l_0\n  out"},
        {"l.s:m",
         ".local l_0 \"s\"\n.string s_1 \"m\"\n  lineno 1\n  pushl l_0\n  pushc s_1\n  "
         "memb_ro\n.version 1.3\n  out"},
        {"l.a:b:c",
         ".local l_0 \"a\"\n.string s_1 \"b\"\n.string s_2 \"c\"\n  lineno 1\n  pushl l_0\n  pushc "
         "s_1\n  memb_ro\n"
         ".version 1.3\n  pushc s_2\n  memb_ro\n.version 1.3\n  out"},
        {"l.a[1]",
         ".local l_0 \"a\"\n  lineno 1\n  pushl l_0\n  pushi 1\n  elem_ro\n.version 1.3\n  out"},
        {"l.a[l.b[1] + 1]",
         ".local l_0 \"a\"\n.local l_1 \"b\"\n  lineno 1\n  pushl l_0\n  pushl l_1\n  pushi 1\n  "
         "elem_ro\n.version 1.3\n"
         "  pushi 1\n  add\n  elem_ro\n.version 1.3\n  out"},
    };
    // Same check as above: exact code and no errors, reported per expression.
    for (const Case& c : cases) {
        CodeRun run = Eval(c.expression);
        EXPECT_EQ(run.code, c.code) << c.expression;
        EXPECT_EQ(run.errors, "") << c.expression;
    }
    // An expression naming a target variable takes the writable forms.
    EXPECT_EQ(CompileCode("<ZkASSIGN NAME=\"{l.a[1]:m}\" VALUE=\"v\">").code,
              ".local l_0 \"a\"\n.string s_1 \"m\"\n.string s_2 \"v\"\n  pushc s_2\n  lineno 1\n  "
              "pushl l_0\n  pushi 1\n"
              "  elem\n  pushc s_1\n  memb\n  popn");
    // An engine before read-only access takes the writable forms.
    EXPECT_EQ(Eval("l.a[1]", {"-C", "4.06"}).code,
              ".local l_0 \"a\"\n  lineno 1\n  pushl l_0\n  pushi 1\n  elem\n  out");
}

// Two paths for `++` and `--`. The default engine uses stack shuffles and `store`, with a
// `.version 1.9` line. An older engine, chosen with -C 5.0, writes through a scratch local bound
// by `refer`. The postfix forms push the value plus 0, so the old value is what remains for `out`.
TEST(ExpressionCode, IncrementAndDecrement) {
    // From engine 5.17 on the value is stored back with swap and store.
    EXPECT_EQ(Eval("l.i++").code,
              ".local l_0 \"i\"\n.version 1.9\n  lineno 1\n  pushl l_0\n  dup\n  pushi 0\n  add\n  "
              "swap\n  dup\n"
              "  pushi 1\n  add\n  swap\n  store\n  out");
    // The prefix form subtracts first, then duplicates the new value. `swapn 0, 2` brings the
    // target back up for `store`, which leaves the new value on the stack.
    EXPECT_EQ(Eval("--l.i").code,
              ".local l_0 \"i\"\n.version 1.9\n  lineno 1\n  pushl l_0\n  dup\n  pushi 1\n  sub\n  "
              "dup\n  swapn 0, 2\n"
              "  store\n  out");
    // Before, a scratch local bound to the value with `refer` is written.
    std::string scratch = Scratch("__scratch:incdec_0:");
    // Postfix on the old engine: `refer` binds scratch l_1 to the value. The old value (plus 0)
    // stays on the stack, and the incremented copy is written with `popl l_1`.
    EXPECT_EQ(Eval("l.i++", {"-C", "5.0"}).code,
              ".local l_0 \"i\"\n.local l_1 \"" + scratch +
                  "\"\n  lineno 1\n  pushl l_0\n  dup\n  pushl l_1\n  refer\n  pushi 0\n  add\n  "
                  "dup\n  pushi 1\n  add\n"
                  "  popl l_1\n  out");
    // Prefix on the old engine: the value is incremented and then duplicated, so `popl l_1` writes
    // the new value and the same new value is left for `out`.
    EXPECT_EQ(Eval("++l.i", {"-C", "5.0"}).code,
              ".local l_0 \"i\"\n.local l_1 \"" + scratch +
                  "\"\n  lineno 1\n  pushl l_0\n  dup\n  pushl l_1\n  refer\n  pushi 1\n  add\n  "
                  "dup\n  popl l_1\n  out");
    // Writable access anywhere in the expression makes every element and
    // member access of it writable.
    EXPECT_EQ(Eval("l.a:m $ l.a[1]++").code,
              ".local l_0 \"a\"\n.string s_1 \"m\"\n.version 1.9\n  lineno 1\n  pushl l_0\n  pushc "
              "s_1\n  memb\n"
              "  pushl l_0\n  pushi 1\n  elem\n  dup\n  pushi 0\n  add\n  swap\n  dup\n  pushi 1\n "
              " add\n  swap\n  store\n"
              "  cat\n  out");
}

// Function calls: definitions emit a `.function` block with one `.parameter` per name, and every
// call with a given name must pass the same number of arguments.
TEST(ExpressionCode, CallsCountTheirArguments) {
    const std::string function = "<ZkFUNCTION NAME=\"f\" PARAMETERS=\"a, b\"></ZkFUNCTION>";
    // "F" resolves to the function defined as "f". The argument l.a[2] compiles to the writable
    // `elem`, and after `call f` the sourcefile and lineno lines are emitted again before the rest
    // of the expression.
    CodeRun run = CompileCode(function + "<ZkEVAL EXPR=\"{F(1, l.a[2]) + 1}\">");
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.code,
              "\n.function f stdoutinherit\n  sourcefile s_0\n.parameter l_0 \"a\"\n.parameter l_1 "
              "\"b\"\n.endfunction\n"
              ".local l_0 \"a\"\n  lineno 1\n  pushi 1\n  pushl l_0\n  pushi 2\n  elem\n  call f\n "
              " sourcefile s_0\n"
              "  lineno 1\n  pushi 1\n  add\n  out");
    // A second call with another argument count names the first call's line.
    run = CompileCode(function + "<ZkEVAL EXPR=\"{f(1, 2)}\">\n<ZkEVAL EXPR=\"{f(1)}\">");
    EXPECT_EQ(run.errors,
              ":2: CE_191: Function \"f\" called here with 1 parameters but with 2 parameters at "
              "line 1\n");
    // f(a,) counts one argument, f() none.
    run = CompileCode(
        "<ZkFUNCTION NAME=\"f\" PARAMETERS=\"a\"></ZkFUNCTION><ZkEVAL EXPR=\"{f(1,) $ f(1)}\">");
    // The trailing comma adds no argument, so both calls match the single parameter `a`.
    EXPECT_EQ(run.errors, "");
    // Empty parentheses count zero arguments, matching a function declared without PARAMETERS.
    run = CompileCode("<ZkFUNCTION NAME=\"g\"></ZkFUNCTION><ZkEVAL EXPR=\"{g() $ g()}\">");
    EXPECT_EQ(run.errors, "");
}

// Inline calls of the form [file].name(args). The nested call is compiled first: its file
// expression and call text are pushed and run with do_function, and the result is popped into a
// scratch local. The outer call text is then rewritten to name that local (`l.` plus the scratch
// name) in place of the nested call.
TEST(ExpressionCode, InlineCalls) {
    // The scratch local that holds the first nested call's result.
    std::string scratch = Scratch("__scratch_funcdo_0_");
    EXPECT_EQ(Eval("[l.f1].a(x, [l.f2].b(y))").code,
              ".local l_0 \"f1\"\n.local l_1 \"f2\"\n.string s_1 \"b(y)\"\n.local l_2 \"" +
                  scratch + "\"\n.string s_2 \"a(x, l." + scratch +
                  ")\"\n  lineno 1\n  pushl l_0\n  pushl l_1\n  pushc s_1\n  do_function\n  popl "
                  "l_2\n  pushc s_2\n"
                  "  do_function\n  out");
    // The file expression of a nested call may hold brackets of its own.
    std::string code = Eval("['f'].a([l.f[2]].b())").code;
    // Only the bracketed index is checked: l.f[2] inside the nested file expression compiles to a
    // read-only element access.
    EXPECT_NE(code.find("  pushl l_0\n  pushi 2\n  elem_ro\n"), std::string::npos) << code;
    // The call text is checked as an expression; a character that has no place
    // in one ends the check with its own message.
    EXPECT_EQ(Eval("['f'].a(x < 1)").errors,
              ":1: CE_145: Error in external function parameter expression: Found unexpected \"<\" "
              "in expression\n"
              ":1: CE_183: Expression is empty\n:1: CE_178: Expression has too many operators\n");
    // The same check applies to a ZkDO value, and the message names that attribute instead.
    EXPECT_EQ(CompileCode("<ZkDO FILE=\"f\" VALUE=\"{a < b}\" NAME=\"l.r\">").errors,
              ":1: CE_145: Error in ZkDO value expression: Found unexpected \"<\" in expression\n");
    // Any message from checking the call text is wrapped in CE_145. The empty-expression and
    // too-many-operators follow-ups appear here as they do for "<".
    EXPECT_EQ(Eval("['f'].a(1.2.3)").errors,
              ":1: CE_145: Error in external function parameter expression: Invalid float value "
              "\"1.2.3\"\n"
              ":1: CE_183: Expression is empty\n:1: CE_178: Expression has too many operators\n");
}

// -O N cuts a string literal into pieces of N characters joined with `cat`. 'abcdefghij' with 4
// gives "abcd", "efgh" and "ij" with two `cat`s, while a literal of exactly N characters stays one
// constant.
TEST(ExpressionCode, ObfuscatedStringLiterals) {
    EXPECT_EQ(Eval("'abcdefghij'", {"-O", "4"}).code,
              ".string s_1 \"abcd\"\n.string s_2 \"efgh\"\n.string s_3 \"ij\"\n  lineno 1\n  pushc "
              "s_1\n  pushc s_2\n"
              "  cat\n  pushc s_3\n  cat\n  out");
    EXPECT_EQ(Eval("'abcd'", {"-O", "4"}).code,
              ".string s_1 \"abcd\"\n  lineno 1\n  pushc s_1\n  out");
    // An escape pair is never cut: the piece takes one more character.
    EXPECT_EQ(Eval("'ab\\'cde'", {"-O", "3"}).code,
              ".string s_1 \"ab'\"\n.string s_2 \"cde\"\n  lineno 1\n  pushc s_1\n  pushc s_2\n  "
              "cat\n  out");
    // The literal holds `a`, two escaped backslashes and `b`. With pieces of 2, the first piece
    // takes `a` plus a whole escape pair, the second the other pair, the third `b`. The backslash
    // appears in the `.string` line in its escaped form.
    EXPECT_EQ(Eval("'a\\\\\\\\b'", {"-O", "2"}).code,
              ".string s_1 \"a\\5c\"\n.string s_2 \"\\5c\"\n.string s_3 \"b\"\n  lineno 1\n  pushc "
              "s_1\n  pushc s_2\n"
              "  cat\n  pushc s_3\n  cat\n  out");
}

// Error text for malformed expressions, compared whole and in order, with per-case compiler
// options. A scope option of -p makes an unscoped name a warning (CW_10), and -P makes it an error
// (CE_189). An empty expression, or one ending after an operator, also reports CE_178.
TEST(ExpressionCode, Diagnostics) {
    struct Case {
        const char* expression;
        const char* errors;
        std::vector<std::string> options;
    } cases[] = {
        {"1.2.3", ":1: CE_212: Invalid float value \"1.2.3\"\n", {}},
        {"fmt",
         ":1: CE_177: Operator \"fmt\" is obsolete\n:1: CE_183: Expression is empty\n"
         ":1: CE_178: Expression has too many operators\n",
         {}},
        {"1 SubStr 2",
         ":1: CE_177: Operator \"SubStr\" is obsolete\n:1: CE_178: Expression has too few "
         "operators\n",
         {}},
        {"(a, b)", ":1: CE_114: Comma outside of function call in expression\n", {}},
        {"a)", ":1: CE_112: Too many close parentheses\n", {}},
        {"(a", ":1: CE_112: Too many open parentheses\n", {}},
        {"(a]",
         ":1: CE_168: Found \"]\" with no matching \"[\" \n:1: CE_179: Found \")\" when expecting "
         "\"]\"\n"
         ":1: CE_112: Too many open parentheses\n:1: CE_183: Expression is empty\n"
         ":1: CE_178: Expression has too many operators\n",
         {}},
        {"l.a[1)",
         ":1: CE_179: Found \")\" when expecting \"]\"\n:1: CE_112: Too many open square "
         "brackets\n",
         {}},
        {"l.a[1]-1 + l.a[1]++", "", {}},
        {"- 1", ":1: CE_178: Expression has too many operators\n", {}},
        {"1 2", ":1: CE_178: Expression has too few operators\n", {}},
        {"",
         ":1: CE_183: Expression is empty\n:1: CE_178: Expression has too many operators\n",
         {}},
        {"a < b", ":1: CE_175: Found unexpected \"<\" in expression\n", {}},
        {"l.a:(", ":1: CE_172: Expected member name, found '('\n", {}},
        {"'abc", ":1: CE_106: Found end of file when looking for single quote\n", {}},
        {"[l.f].",
         ":1: CE_175: Found unexpected \"}\" in inline ZkDO expression.\n:1: CE_183: Expression is "
         "empty\n"
         ":1: CE_178: Expression has too many operators\n",
         {}},
        {"[l.f].g(1",
         ":1: CE_112: Missing close parenthesis in inline ZkDO expression.\n"
         ":1: CE_183: Expression is empty\n:1: CE_178: Expression has too many operators\n",
         {}},
        {"x", ":1: CW_10: Unscoped variable \"x\"\n", {"-p", "scope"}},
        {"x", ":1: CE_189: Unscoped variable \"x\"\n", {"-P", "scope"}},
        {"1 + 'a'",
         ":1: CW_3: Operator type does not match constant type; inefficiency or unexpected "
         "rounding may occur\n",
         {}},
    };
    // Only the errors are compared here, not the emitted code.
    for (const Case& c : cases) {
        CodeRun run = Eval(c.expression, c.options);
        EXPECT_EQ(run.errors, c.errors) << c.expression;
    }
}

// Inputs whose brackets, parentheses and commas do not pair up. For each, the test requires result
// 1 and some error text but leaves the exact messages unchecked.
TEST(ExpressionCode, MalformedNestingNeverCrashes) {
    // Brackets and parentheses crossing each other, also around calls.
    const char* sources[] = {"g(f(a]))", "f(,a)",  "]",        "[",       "g(f(a]",
                             "f(a]))",   "(((]]]", "[x].f(a]", "a[b(c]d)"};
    for (const char* source : sources) {
        CodeRun run = Eval(source);
        EXPECT_EQ(run.result, 1) << source;
        EXPECT_NE(run.errors, "") << source;
    }
}

// Source that ends before the closing `}` of an expression, including inside an IFDEF block and an
// unclosed call.
TEST(ExpressionCode, InputEndingInsideAnExpression) {
    // Also inside a dropped conditional block, whose null output the unfinished
    // expression saved.
    const char* sources[] = {"<ZkEVAL EXPR=\"{1", "<ZkIFDEF NAME=\"X\"><ZkEVAL EXPR=\"{1",
                             "<ZkEVAL EXPR=\"{f(1"};
    for (const char* source : sources) {
        // The source is compiled as given, without Eval, so the expression is left unclosed.
        CodeRun run = CompileCode(source);
        EXPECT_EQ(run.result, 1) << source;
        // Each source must produce exactly this one message, with no follow-up diagnostics.
        EXPECT_EQ(run.errors, ":1: CE_107: Found end of file when looking for end of expression\n")
            << source;
    }
}

}  // namespace
