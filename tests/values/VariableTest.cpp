/*
 * Exercises Variable's text, integer, decimal and aggregate forms. It checks which form each value
 * is derived from and how truth and emptiness are judged. It also covers setters, Clear,
 * assignment, copying, naming, cloning and reference counts. FromText and FromDecimal build text
 * and decimal variables, and each test releases every variable it creates.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "tests/values/ValueTestSupport.h"
#include "values/NULLVariable.h"
#include "values/ReferenceVariable.h"
#include "values/Variable.h"

namespace {

// A length of -1 takes the whole C string, as the text checks below show, while SetValue with
// length 2 keeps only "xy".
Variable* FromText(const char* text) { return new Variable("v", -1, text, -1); }

Variable* FromDecimal(const char* text) {
    mpd_t* d = MakeDecimal(text);
    Variable* v = new Variable("v", -1, d);
    mpd_del(d);
    return v;
}

// Each row builds a fresh variable whenever make is called, so each property can be asked of a
// variable nothing else has read.
struct TruthCase {
    const char* label;
    std::function<Variable*()> make;
    bool truth;
    bool empty;
    const char* text;
};

TEST(Variable, TruthEmptinessAndText) {
    // Text is false when empty or made only of zeros with at most one point ("0", ".", ".00"); a
    // sign, a space or a second point makes it true. In these rows integer and decimal forms are
    // false only at zero, and decimal -0 is false though its text keeps the sign. In each array
    // row truth matches the text rule applied to the comma-joined text.
    const TruthCase cases[] = {
        {"empty text", [] { return FromText(""); }, false, true, ""},
        {"0", [] { return FromText("0"); }, false, false, "0"},
        {"000", [] { return FromText("000"); }, false, false, "000"},
        {"0.0", [] { return FromText("0.0"); }, false, false, "0.0"},
        {"lone point", [] { return FromText("."); }, false, false, "."},
        {"0.", [] { return FromText("0."); }, false, false, "0."},
        {".00", [] { return FromText(".00"); }, false, false, ".00"},
        {"00.00", [] { return FromText("00.00"); }, false, false, "00.00"},
        {"space 0", [] { return FromText(" 0"); }, true, false, " 0"},
        {"-0", [] { return FromText("-0"); }, true, false, "-0"},
        {"+0", [] { return FromText("+0"); }, true, false, "+0"},
        {"0.0.0", [] { return FromText("0.0.0"); }, true, false, "0.0.0"},
        {"1", [] { return FromText("1"); }, true, false, "1"},
        {"abc", [] { return FromText("abc"); }, true, false, "abc"},
        {"int 0", [] { return new Variable("v", -1, 0); }, false, false, "0"},
        {"int -7", [] { return new Variable("v", -1, -7); }, true, false, "-7"},
        {"decimal -0", [] { return FromDecimal("-0"); }, false, false, "-0"},
        {"decimal 0.00", [] { return FromDecimal("0.00"); }, false, false, "0"},
        {"decimal 0.5", [] { return FromDecimal("0.5"); }, true, false, "0.5"},
        {"no value", [] { return new Variable("v", -1); }, false, true, ""},
        {"empty array", [] { return MakeArray({}); }, false, false, ""},
        {"array of 0", [] { return MakeArray({"0"}); }, false, false, "0"},
        {"array of 0 and 0",
         [] {
             return MakeArray({"0", "0"});
         },
         true, false, "0,0"},
    };
    for (const TruthCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Truth and emptiness are asked before the text, so no form is
        // made valid by reading it first.
        Variable* v = c.make();
        EXPECT_EQ(v->IsTrue(), c.truth);
        v->Release();
        v = c.make();
        EXPECT_EQ(v->IsEmpty(), c.empty);
        EXPECT_EQ(Text(v), c.text);
        v->Release();
    }
    // The length decides how much is judged: "0.." read to length 3 has a second point and is
    // true, while "0." read whole is false.
    EXPECT_FALSE(TextIsTrue("0.", -1));
    EXPECT_TRUE(TextIsTrue("0..", 3));
}

TEST(Variable, TextDecidesTruthOverDecimal) {
    // Unparsable text converts to decimal 0 yet stays true, so truth is taken from the text even
    // after the decimal form has been computed.
    Variable* v = FromText("abc");
    EXPECT_EQ(DecimalText(v->ValueDecimal()), "0");
    EXPECT_TRUE(v->IsTrue());
    v->SetValue("0.0", -1);
    EXPECT_EQ(v->ValueInteger(), 0);
    EXPECT_FALSE(v->IsTrue());
    v->Release();
}

struct ConversionCase {
    const char* text;
    int32_t integer;
    const char* decimal;
};

TEST(Variable, TextConversions) {
    // The integer drops the fraction toward zero (3.7 to 3, -3.7 to -3), reads 0x1F as 31 and 1E+3
    // in full, and gives 0 for non-numbers. The large value keeps its low 32 bits: 99999999999 -
    // 23 x 4294967296 = 1215752191, while its decimal stays exact. In every row the text and text
    // type survive both conversions.
    const ConversionCase cases[] = {
        {"42", 42, "42"},       {"-42", -42, "-42"},
        {"3.7", 3, "3.7"},      {"-3.7", -3, "-3.7"},
        {"abc", 0, "0"},        {"0x1F", 31, "31"},
        {"1E+3", 1000, "1000"}, {"2.50", 2, "2.5"},
        {"", 0, "0"},           {"99999999999", 1215752191, "99999999999"},
    };
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.text);
        Variable* v = FromText(c.text);
        EXPECT_EQ(v->ValueInteger(), c.integer);
        EXPECT_EQ(DecimalText(v->ValueDecimal()), c.decimal);
        EXPECT_EQ(Text(v), c.text);
        EXPECT_EQ(v->Type(), Variable::kTypeText);
        v->Release();
    }
}

TEST(Variable, NumericForms) {
    // Decimal text is written without exponent or trailing zeros: 1E+3 gives 1000 and 2.50 gives
    // 2.5.
    Variable* d = FromDecimal("1E+3");
    EXPECT_EQ(Text(d), "1000");
    EXPECT_EQ(d->ValueInteger(), 1000);
    d->Release();

    d = FromDecimal("2.50");
    EXPECT_EQ(Text(d), "2.5");
    d->Release();

    // 4294967295 does not fit a signed 32-bit integer; here it is stored as a decimal, and its
    // integer form is the largest int32 rather than the wrapped value the text case above gives.
    Variable* u = new Variable("u", -1, 4294967295u);
    EXPECT_EQ(u->Type(), Variable::kTypeDecimal);
    EXPECT_EQ(Text(u), "4294967295");
    EXPECT_EQ(u->ValueInteger(), 2147483647);
    u->Release();

    // Written as -2147483647 - 1 because 2147483648 alone is not an int literal; the value stays
    // an integer and prints with its sign.
    Variable* i = new Variable("i", -1, -2147483647 - 1);
    EXPECT_EQ(i->Type(), Variable::kTypeInteger);
    EXPECT_EQ(Text(i), "-2147483648");
    EXPECT_EQ(DecimalText(i->ValueDecimal()), "-2147483648");
    i->Release();

    Variable* none = new Variable();
    EXPECT_EQ(none->ValueInteger(), 0);
    EXPECT_EQ(DecimalText(none->ValueDecimal()), "0");
    EXPECT_TRUE(none->IsEmpty());
    none->Release();
}

TEST(Variable, ValueDecimalChecked) {
    struct {
        std::function<Variable*()> make;
        int32_t notANumber;
        const char* decimal;
    } cases[] = {
        {[] { return FromText("12x"); }, 1, "0"},
        {[] { return FromText("12.5"); }, 0, "12.5"},
        {[] { return new Variable("v", -1, 7); }, 0, "7"},
        {[] { return FromDecimal("1.25"); }, 0, "1.25"},
        {[] { return MakeArray({"1"}); }, 1, "0"},
        {[] { return new Variable(); }, 0, "0"},
    };
    for (auto& c : cases) {
        Variable* v = c.make();
        // The flag starts at -1 so every row proves the method writes it. It is 1 with decimal 0
        // for text that is not wholly a number and for an aggregate, and 0 otherwise, including a
        // variable with no value.
        int32_t flag = -1;
        EXPECT_EQ(DecimalText(v->ValueDecimalChecked(&flag)), c.decimal);
        EXPECT_EQ(flag, c.notANumber);
        v->Release();
    }
    // The failed parse leaves the decimal form not valid: truth still comes
    // from the text, and the integer is read from the text again.
    Variable* v = FromText("12x");
    int32_t flag = 0;
    v->ValueDecimalChecked(&flag);
    EXPECT_TRUE(v->IsTrue());
    EXPECT_EQ(v->ValueInteger(), 0);
    v->Release();
}

TEST(Variable, SettersMarkOneFormAndDropElements) {
    Variable* v = MakeArray({"a", "b"});
    // Each setter returns 1 and leaves a scalar with no element tree, and the text is then derived
    // from the one form it set.
    EXPECT_EQ(v->SetValueInteger(5), 1);
    EXPECT_EQ(v->AggregateType(), Variable::kScalar);
    EXPECT_EQ(v->ElementTree(), nullptr);
    EXPECT_EQ(v->Type(), Variable::kTypeInteger);
    EXPECT_EQ(Text(v), "5");

    // The buffer is handed over and never deleted by the test; its pointer becomes the variable's
    // text, with length 5 and capacity 32.
    char* buffer = new char[32];
    std::memcpy(buffer, "taken", 5);
    EXPECT_EQ(v->SetValueNocopy(buffer, 5, 32), 1);
    EXPECT_EQ(v->Value().Text(), buffer);
    EXPECT_EQ(v->ValueInteger(), 0);

    mpd_t* d = MakeDecimal("-1.50");
    // The caller keeps and deletes this decimal, whereas the one given to SetValueDecimalNocopy
    // below is never freed by the test.
    EXPECT_EQ(v->SetValueDecimal(d), 1);
    mpd_del(d);
    EXPECT_EQ(Text(v), "-1.5");
    EXPECT_EQ(v->Type(), Variable::kTypeDecimal);

    EXPECT_EQ(v->SetValueDecimalNocopy(MakeDecimal("8")), 1);
    EXPECT_EQ(v->ValueInteger(), 8);

    EXPECT_EQ(v->SetValue("xyz", 2), 1);
    EXPECT_EQ(Text(v), "xy");
    v->Release();
}

TEST(Variable, ClearLeavesNoValue) {
    Variable* v = MakeArray({"1", "2"});
    EXPECT_TRUE(v->IsTrue());
    v->Clear();
    EXPECT_EQ(v->AggregateType(), Variable::kScalar);
    EXPECT_TRUE(v->IsEmpty());
    EXPECT_FALSE(v->IsTrue());
    EXPECT_EQ(v->Type(), Variable::kTypeNone);
    v->SetValueInteger(3);
    v->Clear();
    EXPECT_TRUE(v->IsEmpty());
    EXPECT_EQ(v->ValueInteger(), 0);
    v->Release();
}

TEST(Variable, AssignmentCopiesValidForms) {
    Variable* source = FromText("3.7");
    // Asking for the integer first makes that form valid on the source, so the target receives
    // text and integer together; it keeps the text type and its own name.
    source->ValueInteger();
    Variable* target = new Variable("t", -1);
    EXPECT_EQ(target->SetValueVariable(source), 1);
    EXPECT_EQ(Text(target), "3.7");
    EXPECT_EQ(target->ValueInteger(), 3);
    EXPECT_EQ(target->Type(), Variable::kTypeText);
    EXPECT_STREQ(target->Name().Text(), "t");

    // A source without value gets an empty valid text, and so does the
    // target, with native type 0.
    Variable* none = new Variable();
    target->SetValueVariable(none);
    EXPECT_TRUE(none->IsEmpty());
    EXPECT_TRUE(target->IsEmpty());
    EXPECT_EQ(target->Type(), Variable::kTypeNone);

    // Assigning a scalar to itself changes nothing.
    target->SetValueInteger(9);
    target->SetValueVariable(target);
    EXPECT_EQ(target->ValueInteger(), 9);
    EXPECT_EQ(target->Type(), Variable::kTypeInteger);
    source->Release();
    none->Release();
    target->Release();
}

TEST(Variable, AssignmentFromNullAndReferences) {
    NULLVariable* null = new NULLVariable();
    Variable* target = FromText("old");
    target->SetValueVariable(null);
    EXPECT_EQ(Text(target), "");
    EXPECT_EQ(target->Type(), Variable::kTypeNone);
    EXPECT_TRUE(target->IsEmpty());

    Variable* end = new Variable("end", -1, 12);
    ReferenceVariable* middle = new ReferenceVariable("m", -1, end);
    ReferenceVariable* first = new ReferenceVariable("f", -1, middle);
    // Both ReferenceVariables are followed to end, and the target receives a plain copy of 12, so
    // setting end to 13 afterwards does not reach it.
    target->SetValueVariable(first);
    EXPECT_EQ(target->ValueInteger(), 12);
    EXPECT_EQ(target->Kind(), Variable::kKindPlain);
    end->SetValueInteger(13);
    EXPECT_EQ(target->ValueInteger(), 12);

    first->Release();
    middle->Release();
    end->Release();
    null->Release();
    target->Release();
}

TEST(Variable, AggregateAssignmentIsDeep) {
    Variable* source = MakeArray({"a", "b"});
    Variable* nested = MakeArray({"x"});
    source->SetElement(AggregateKey(3), nested);
    nested->Release();

    // The copy constructor copies nested aggregates too: the array under key 3 flattens into the
    // text as a third item, and edits to source, even inside that nested array, leave the copy at
    // a,b,x.
    Variable* copy = new Variable(*source);
    EXPECT_EQ(copy->AggregateType(), Variable::kArray);
    EXPECT_EQ(Text(copy), "a,b,x");
    source->Element(AggregateKey(1), false)->SetValue("changed", -1);
    source->Element(AggregateKey(3), false)->Element(AggregateKey(1), false)->SetValue("y", -1);
    EXPECT_EQ(Text(copy), "a,b,x");
    EXPECT_EQ(Text(source), "changed,b,y");

    // Assigning an aggregate to itself leaves an equal aggregate.
    source->SetValueVariable(source);
    EXPECT_EQ(Text(source), "changed,b,y");
    EXPECT_EQ(source->ElementsUsed(), 3);

    // Taking the value of one of its own elements.
    source->SetValueVariable(source->Element(AggregateKey(3), false));
    EXPECT_EQ(Text(source), "y");
    EXPECT_EQ(source->AggregateType(), Variable::kArray);
    source->SetValueVariable(source->Element(AggregateKey(1), false));
    EXPECT_EQ(Text(source), "y");
    EXPECT_EQ(source->AggregateType(), Variable::kScalar);

    source->Release();
    copy->Release();
}

TEST(Variable, ReferenceCounting) {
    Variable* v = new Variable("v", -1, 1);
    EXPECT_EQ(v->ReferenceCount(), 1);
    v->Retain();
    v->Retain();
    EXPECT_EQ(v->ReferenceCount(), 3);
    v->Release();
    v->Release();
    EXPECT_EQ(v->ReferenceCount(), 1);
    v->Release();  // deleted; LeakSanitizer checks the rest
}

TEST(Variable, NamesAndClone) {
    // Length 2 cuts the name to "na", and a String that was never assigned leaves the name
    // unchanged.
    Variable* v = new Variable("name", 2, "text", -1);
    EXPECT_STREQ(v->Name().Text(), "na");
    String unassigned;
    v->SetName(unassigned);
    EXPECT_STREQ(v->Name().Text(), "na");
    String renamed("other", -1);
    v->SetName(renamed);
    EXPECT_STREQ(v->Name().Text(), "other");

    // The clone keeps name and value with one reference of its own, and later changes to v do not
    // reach it.
    Variable* clone = v->Clone(nullptr);
    EXPECT_STREQ(clone->Name().Text(), "other");
    EXPECT_EQ(Text(clone), "text");
    EXPECT_EQ(clone->ReferenceCount(), 1);
    v->SetValue("changed", -1);
    EXPECT_EQ(Text(clone), "text");

    Variable* fromStrings = new Variable(String("n", -1), String("t", -1));
    EXPECT_EQ(Text(fromStrings), "t");
    EXPECT_EQ(fromStrings->Type(), Variable::kTypeText);

    char* buffer = new char[8];
    std::memcpy(buffer, "abc", 4);
    // This constructor takes the buffer with length 3 and capacity 8, and its text is that same
    // pointer.
    Variable* adopted = new Variable("a", -1, buffer, 3, 8);
    EXPECT_EQ(adopted->Value().Text(), buffer);

    v->Release();
    clone->Release();
    fromStrings->Release();
    adopted->Release();
}

}  // namespace
