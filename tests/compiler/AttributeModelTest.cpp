// Attribute slots, variable names and paths, string and variable interning,
// and the output sinks, through a parser writing into memory.
#include <gtest/gtest.h>

#include <functional>

#include "CompilerTestSupport.h"
#include "compiler/NullCompilerOutput.h"

namespace {

// Runs `act` on a parser over an empty source; the assembly text written and
// the diagnostics reported.
struct Outcome {
    std::string text;
    std::string errors;
};

// Same set-up as the writer tests: the parser is gone before the text is read. Tabs become '|' so
// that expected texts read as in the source cases.
Outcome Act(const std::function<void(FileCompilerParser&)>& act,
            std::vector<std::string> options = {}) {
    TestApplication application(options);
    StringOutput output;
    {
        FileCompilerParser parser(new Tokenizer("", 0, 0), &output, nullptr, &application, -1, -1,
                                  0);
        act(parser);
    }
    int length = 0;
    const char* text = output.Text(&length);
    std::string written(text, length);
    for (char& c : written) {
        if (c == '\t') c = '|';
    }
    return {written, application.Errors()};
}

// "l.a:b[3]:c" splits into scope l, name a and path ":b[3]:c". Emit pushes l_0, then EmitPath
// emits each component and counts 3: ":b" as a pushed string and memb, "[3]" as pushi 3 and elem,
// and ":c" as memb. A last argument of 0 gives the writable forms.
TEST(AttributeModel, VariableWithPathEmitsEachComponent) {
    Outcome outcome = Act([](FileCompilerParser& p) {
        AttributeValue slot;
        std::string name = "l.a:b[3]:c";
        EXPECT_EQ(slot.SetVariable(&p, name.data(), static_cast<int>(name.size()),
                                   AttributeValue::kTargetVariable),
                  0);
        int length = 0;
        const char* path = slot.PathData(&length);
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(std::string(path, length), ":b[3]:c");
        slot.Emit(&p, 0, 0, 0);
        int count = 0;
        EXPECT_EQ(slot.EmitPath(&p, path, length, &count, 0), 0);
        EXPECT_EQ(count, 3);
    });
    EXPECT_EQ(outcome.text,
              "\n.local|l_0|\"a\"\n|lineno|1\n|pushl|l_0\n.string|s_0|\"b\"\n|pushc|s_0\n|memb\n|"
              "pushi|3\n|elem"
              "\n.string|s_1|\"c\"\n|pushc|s_1\n|memb");
}

// Spaces inside the brackets are kept in the operand (pushi " 12"), and a last argument of 1 gives
// elem_ro with its .version line. A sign or any non-digit fails with nothing written, and "[]"
// succeeds and writes nothing.
TEST(AttributeModel, PathIndexMustBeAWholeNumber) {
    struct Case {
        const char* path;
        int result;
        const char* text;
    } cases[] = {
        {"[ 12 ]", 0, "\n|lineno|1\n|pushi| 12\n|elem_ro\n.version|1.3"},
        {"[x1]", 1, ""},
        {"[-1]", 1, ""},
        {"[1x2]", 1, ""},
        {"[]", 0, ""},
    };
    for (const Case& c : cases) {
        int result = -1;
        std::string error;
        Outcome outcome = Act([&](FileCompilerParser& p) {
            AttributeValue slot;
            int count = 0;
            result = slot.EmitPath(&p, c.path, static_cast<int>(strlen(c.path)), &count, 1);
            error = slot.ErrorText();
        });
        EXPECT_EQ(result, c.result) << c.path;
        EXPECT_EQ(outcome.text, c.text) << c.path;
        // The error text is checked only for the cases expected to fail.
        if (c.result) {
            EXPECT_EQ(error, "Array index is not a positive integer") << c.path;
        }
    }
}

// Scope letters and names match without regard to case: g.x and L.X get the same id and a single
// .global line. db.d.f declares the strings f and then db. An unscoped name returns 1 with code 10
// yet still declares its text as a string. Under -p scope, a name with a space draws CW_16.
TEST(AttributeModel, ScopesAndPedanticChecks) {
    Outcome outcome = Act(
        [](FileCompilerParser& p) {
            AttributeValue global;
            EXPECT_EQ(global.SetVariable(&p, "g.x", 3, AttributeValue::kReadVariable), 0);
            AttributeValue local;
            EXPECT_EQ(local.SetVariable(&p, "L.X", 3, AttributeValue::kReadVariable), 0);
            EXPECT_EQ(global.Id(), local.Id());
            AttributeValue system;
            EXPECT_EQ(system.SetVariable(&p, "s.y", 3, AttributeValue::kReadVariable), 0);
            AttributeValue database;
            EXPECT_EQ(database.SetVariable(&p, "db.d.f", 6, AttributeValue::kReadVariable), 0);
            EXPECT_EQ(database.Scope(), AttributeValue::kDatabaseScope);
            AttributeValue unscoped;
            EXPECT_EQ(unscoped.SetVariable(&p, "plain", 5, AttributeValue::kReadVariable), 1);
            EXPECT_EQ(unscoped.ErrorCode(), 10);
            EXPECT_EQ(unscoped.ErrorText(), "Unscoped variable \"plain\"");
            AttributeValue spaced;
            spaced.SetVariable(&p, "l.a b", 5, AttributeValue::kReadVariable);
        },
        {"-p", "scope"});
    // Local variables of the file body live in the global table.
    EXPECT_EQ(outcome.text,
              "\n.global|l_0|\"x\"\n.system|sys_0|\"y\"\n.string|s_0|\"f\"\n.string|s_1|\"db\"\n."
              "string|s_2|\"plain\""
              "\n.local|l_1|\"a b\"");
    EXPECT_EQ(outcome.errors, ":1: CW_16: Variable name contains spaces \"l.a b\"\n");
}

// Interning is keyed by the text after the mode's handling. Mode 1 turns the doubled backslash
// into one (s_0), while modes 0 and 2 keep both and share s_1. ScratchVariable returns the same
// local for the same name and declares it once, and the next variable gets 1.
TEST(AttributeModel, InterningDeclaresOncePerTextAndMode) {
    Outcome outcome = Act([](FileCompilerParser& p) {
        EXPECT_EQ(p.InternString("a\\\\b", 4, 1), 0);
        EXPECT_EQ(p.InternString("a\\\\b", 4, 1), 0);
        EXPECT_EQ(p.InternString("a\\\\b", 4, 0), 1);
        EXPECT_EQ(p.InternString("a\\\\b", 4, 2), 1);
        std::string scratch;
        EXPECT_EQ(p.ScratchVariable("incdec", 0), 0);
        EXPECT_EQ(p.ScratchVariable("incdec", 0), 0);
        EXPECT_EQ(p.InternVariable("n", 1, 0), 1);
    });
    EXPECT_EQ(
        outcome.text,
        "\n.string|s_0|\"a\\5cb\"\n.string|s_1|\"a\\5c\\5cb\"\n.local|l_0|\"__scratch:incdec_0:"
        "00000000000000000000000000000000\"\n.local|l_1|\"n\"");
}

// Entries are split at commas and trimmed. l.a, d.f and q.d.r pass; x is unscoped and ab is
// reported as empty. The blank entry and the one after the trailing comma each give a bare Empty
// variable.
TEST(AttributeModel, VariableListChecks) {
    Outcome outcome = Act([](FileCompilerParser& p) {
        std::string list = " l.a, x, ab,d.f , ,q.d.r,";
        p.CheckVariableList(list.data(), static_cast<int>(list.size()));
    });
    EXPECT_EQ(outcome.errors,
              ":1: CW_18: Unscoped variable \"x\"\n:1: CW_18: Empty variable \"ab\"\n:1: CW_18: "
              "Empty variable\n"
              ":1: CW_18: Empty variable\n");
}

// Both checks run on "{}", so both errors are reported, in this order.
TEST(AttributeModel, EmptyExpressionReportsBothChecks) {
    TestApplication application;
    Compiled compiled = Compile("<ZkEVAL EXPR=\"{}\">", &application);
    EXPECT_EQ(compiled.result, 1);
    EXPECT_EQ(application.Errors(),
              ":1: CE_183: Expression is empty\n:1: CE_178: Expression has too many operators\n");
}

// Slot(5) works beyond the reset size and raises HighestUsed from -1 to 5. A second SetConstant is
// refused with 171, the attribute-used-twice code. Clear empties the slot but keeps that code, and
// after BeginCode the slot refuses a constant again.
TEST(AttributeModel, SlotsRefuseSecondValues) {
    AttributeValueList slots(nullptr, 2, 10);
    slots.Reset(3);
    EXPECT_GE(slots.Capacity(), 3);
    EXPECT_EQ(slots.HighestUsed(), -1);
    AttributeValue& slot = slots.Slot(5);
    EXPECT_EQ(slots.HighestUsed(), 5);
    EXPECT_TRUE(slot.IsEmpty());
    EXPECT_EQ(slot.SetConstant(4, AttributeValue::kConstant), 0);
    EXPECT_EQ(slot.SetConstant(5, AttributeValue::kConstant), 1);
    EXPECT_EQ(slot.ErrorCode(), 171);
    EXPECT_EQ(slots.MissingRequired(5), 1);
    slot.Clear();
    EXPECT_TRUE(slot.IsEmpty());
    EXPECT_EQ(slot.ErrorCode(), 171);
    EXPECT_EQ(slot.BeginCode(AttributeValue::kIndex) != nullptr, true);
    EXPECT_EQ(slot.SetConstant(1, AttributeValue::kConstant), 1);
}

// Two writes totalling 1500 bytes come back whole and in order. CopyTo returns the count copied
// and leaves the source empty: Text then reports 0, and a new write starts from nothing.
TEST(OutputSinks, StringOutputKeepsOrderAcrossItsBuffer) {
    StringOutput output;
    std::string written;
    for (int i = 0; i < 1500; i++) written += static_cast<char>('a' + i % 26);
    output.Write(written.data(), 700);
    output.Write(written.data() + 700, 800);
    int length = 0;
    EXPECT_EQ(std::string(output.Text(&length), 1500), written);
    EXPECT_EQ(length, 1500);
    StringOutput target;
    output.Write("!", 1);
    EXPECT_EQ(output.CopyTo(&target), 1501);
    EXPECT_EQ(std::string(target.Text(&length)), written + "!");
    output.Text(&length);
    EXPECT_EQ(length, 0);
    output.Write("again", 5);
    EXPECT_EQ(std::string(output.Text(&length)), "again");
}

// A length of -1 means up to the terminator: NullCompilerOutput reports 4 for "abcd".
// WriteLowercase lowers ASCII letters and leaves the byte 0xC4 as it is.
TEST(OutputSinks, NullAndLowercase) {
    NullCompilerOutput null;
    EXPECT_EQ(null.Write("abc", 3), 3);
    EXPECT_EQ(null.Write("abcd", -1), 4);
    StringOutput output;
    output.WriteLowercase("MyFunc\xC4", -1);
    int length = 0;
    EXPECT_EQ(std::string(output.Text(&length)), "myfunc\xC4");
}

}  // namespace
