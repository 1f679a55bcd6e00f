/*
 * Unit tests for the aggregate side of Variable: AggregateKey texts and ordering, and a scalar
 * turning into an array or structure on element lookup. They also cover the joined text of nested
 * arrays and the array operations insert, delete, merge, copy, collapse and navigation, up to
 * their limit at index 2147483647. Most array tests are tables run by RunArrayCases, where each
 * case builds a Variable, acts on it and compares its Elements listing of "index=text" pairs.
 * Every Variable the test makes is released at the end. After handing one to an array, the test
 * drops its own reference because the array keeps one.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/values/ValueTestSupport.h"
#include "values/AggregateElementTree.h"
#include "values/ReferenceVariable.h"
#include "values/Variable.h"

namespace {

TEST(AggregateKey, TextsAndOrder) {
    AggregateKey index(42);
    EXPECT_TRUE(index.IsIndex());
    EXPECT_STREQ(index.IndexText().Text(), "42");
    EXPECT_STREQ(index.Display().Text(), "[42]");
    // AddIndex adds to the index, 42 - 2 = 40, and both texts follow.
    index.AddIndex(-2);
    EXPECT_STREQ(index.IndexText().Text(), "40");
    EXPECT_STREQ(index.Display().Text(), "[40]");
    // A negative index is stored as 0.
    EXPECT_EQ(AggregateKey(-5).Index(), 0);

    // A member key has Index -1 and shows as ":Name".
    AggregateKey member("Name", -1);
    EXPECT_FALSE(member.IsIndex());
    EXPECT_EQ(member.Index(), -1);
    EXPECT_STREQ(member.IndexText().Text(), "Name");
    EXPECT_STREQ(member.Display().Text(), ":Name");

    struct {
        AggregateKey a;
        AggregateKey b;
        int order;
    } cases[] = {
        {AggregateKey(2), AggregateKey(10), -1},
        {AggregateKey(7), AggregateKey(7), 0},
        {AggregateKey("Name", -1), AggregateKey("NAME", -1), 0},
        {AggregateKey("ab", -1), AggregateKey("abc", -1), -1},
        {AggregateKey("b", -1), AggregateKey("abc", -1), 1},
        {AggregateKey("_", -1), AggregateKey("a", -1), -1},
    };
    // Each pair is checked both ways, so Compare must be antisymmetric. The table shows that
    // indexes compare numerically (2 before 10) and member names ignore case. A name that is a
    // prefix of another sorts first, "b" sorts after "abc", and "_" sorts before "a".
    for (auto& c : cases) {
        EXPECT_EQ(AggregateKey::Compare(c.a, c.b), c.order);
        EXPECT_EQ(AggregateKey::Compare(c.b, c.a), -c.order);
    }
}

TEST(Aggregate, ElementLookupConvertsKind) {
    Variable* v = new Variable("v", -1, "7", -1);
    // Lookup without create on a scalar finds nothing and leaves it a scalar.
    EXPECT_EQ(v->Element(AggregateKey(3), false), nullptr);
    EXPECT_EQ(v->AggregateType(), Variable::kScalar);
    // With create the scalar becomes an array holding element 3. The array's own type is then
    // none, and it is false until an element holds "1".
    Variable* e = v->Element(AggregateKey(3), true);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(v->AggregateType(), Variable::kArray);
    EXPECT_EQ(v->ElementsUsed(), 1);
    EXPECT_EQ(v->Type(), Variable::kTypeNone);
    EXPECT_FALSE(v->IsTrue());
    e->SetValue("1", -1);
    EXPECT_TRUE(v->IsTrue());
    // A second create of the same key returns the existing element.
    EXPECT_EQ(v->Element(AggregateKey(3), true), e);

    // A member key on an array: not found without create, and with create
    // the array becomes a structure.
    EXPECT_EQ(v->Element(AggregateKey("m", -1), false), nullptr);
    EXPECT_EQ(v->AggregateType(), Variable::kArray);
    // After this conversion the joined text is just the member's "x".
    v->Element(AggregateKey("m", -1), true)->SetValue("x", -1);
    EXPECT_EQ(v->AggregateType(), Variable::kStructure);
    EXPECT_EQ(Text(v), "x");
    v->Release();
}

TEST(Aggregate, StructureMembers) {
    Variable* s = new Variable();
    s->Element(AggregateKey("abc", -1), true)->SetValue("2", -1);
    s->Element(AggregateKey("AB", -1), true)->SetValue("1", -1);
    s->Element(AggregateKey("b", -1), true)->SetValue("0", -1);
    EXPECT_EQ(s->ElementsUsed(), 3);
    // Member lookup ignores case: "Abc" finds "abc".
    EXPECT_EQ(Text(s->Element(AggregateKey("Abc", -1), false)), "2");
    // AB sorts before abc (the shorter first), both before b.
    EXPECT_EQ(Text(s), "1,2,0");
    // On a structure the array queries return -1 and collapse returns 0.
    EXPECT_EQ(s->ArrayMax(), -1);
    EXPECT_EQ(s->ArrayMin(), -1);
    EXPECT_EQ(s->ArrayNext(0), -1);
    EXPECT_EQ(s->ArrayPrevious(5), -1);
    EXPECT_EQ(s->ArrayCollapse(), 0);
    // An index key on a structure deletes nothing.
    s->DeleteElement(AggregateKey(1), true);
    EXPECT_EQ(s->ElementsUsed(), 3);
    s->DeleteElement(AggregateKey("ABC", -1), true);
    EXPECT_EQ(Text(s), "1,0");
    s->Release();
}

TEST(Aggregate, JoinedText) {
    // Text skips empty leaves before the first non-empty one, while AppendText onto "x" keeps
    // them. A nested array's elements are joined in place, and an empty nested array adds nothing.
    struct {
        std::function<Variable*()> make;
        const char* text;
        // Appended to the text x, where leading empty leaves do count.
        const char* appended;
    } cases[] = {
        {[] {
             return MakeArray({"", "a"});
         },
         "a", "x,,a"},
        {[] {
             return MakeArray({"a", "", "b"});
         },
         "a,,b", "x,a,,b"},
        {[] {
             return MakeArray({"", "a", "", "b"});
         },
         "a,,b", "x,,a,,b"},
        {[] {
             Variable* v = MakeArray({"a", "b"});
             Variable* inner = MakeArray({});
             // Element 2, "b", is replaced by an empty array, so only "a" is left.
             v->SetElement(AggregateKey(2), inner);
             inner->Release();
             return v;
         },
         "a", "x,a"},
        {[] {
             Variable* v = MakeArray({"a"});
             Variable* inner = MakeArray({"b", "c"});
             v->SetElement(AggregateKey(2), inner);
             inner->Release();
             return v;
         },
         "a,b,c", "x,a,b,c"},
    };
    for (auto& c : cases) {
        Variable* v = c.make();
        EXPECT_EQ(Text(v), c.text);
        String out("x", -1);
        v->AppendText(out);
        EXPECT_EQ(std::string(out.Text(), out.Length()), c.appended);
        v->Release();
    }
}

// label names a failing case through SCOPED_TRACE, make builds the Variable, act changes it, and
// elements is the expected Elements listing.
struct ArrayCase {
    const char* label;
    std::function<Variable*()> make;
    std::function<void(Variable*)> act;
    const char* elements;
};

void RunArrayCases(const std::vector<ArrayCase>& cases) {
    for (const ArrayCase& c : cases) {
        SCOPED_TRACE(c.label);
        Variable* v = c.make();
        c.act(v);
        EXPECT_EQ(Elements(v), c.elements);
        v->Release();
    }
}

// Elements 1 to 5 holding a to e.
Variable* OneToFive() { return MakeArray({"a", "b", "c", "d", "e"}); }

// Inserts the text x at the index.
std::function<void(Variable*)> InsertX(int32_t index) {
    // The lambda creates "x", inserts it and drops its own reference, leaving the array to hold
    // one.
    return [index](Variable* v) {
        Variable* x = new Variable(nullptr, 0, "x", -1);
        v->InsertArrayElement(index, x);
        x->Release();
    };
}

TEST(Aggregate, InsertAndDelete) {
    auto insert = InsertX;
    // Index 0 appends after the highest index, so 5 gives 6, and index 2 moves every element at 2
    // or above up by one. On a scalar, -4 places at 1 like an append, and 3 places at 3. In
    // deletes, a count of -1 runs to the end, a count of 0 or a start of 0 changes nothing, and
    // counts below -1 are refused. Deleting absent 3 with shift still moves 5 to 4.
    RunArrayCases({
        {"insert 0 appends",
         [] {
             return MakeSparse({{1, "a"}, {2, "b"}, {5, "c"}});
         },
         insert(0), "1=a 2=b 5=c 6=x"},
        {"insert 2 shifts",
         [] {
             return MakeSparse({{1, "a"}, {2, "b"}, {5, "c"}});
         },
         insert(2), "1=a 2=x 3=b 6=c"},
        {"insert into scalar", [] { return new Variable("s", -1, "7", -1); }, insert(-4), "1=x"},
        {"insert 3 into scalar", [] { return new Variable("s", -1, "7", -1); }, insert(3), "3=x"},
        {"append after lone 0",
         [] {
             return MakeSparse({{0, "z"}});
         },
         insert(0), "0=z 1=x"},
        {"delete from 2 on", OneToFive, [](Variable* v) { v->DeleteArrayElements(2, -1, true); },
         "1=a"},
        {"delete 2 and 3, shift", OneToFive,
         [](Variable* v) { v->DeleteArrayElements(2, 2, true); }, "1=a 2=d 3=e"},
        {"delete 2 and 3", OneToFive, [](Variable* v) { v->DeleteArrayElements(2, 2, false); },
         "1=a 4=d 5=e"},
        {"delete count 0", OneToFive, [](Variable* v) { v->DeleteArrayElements(2, 0, true); },
         "1=a 2=b 3=c 4=d 5=e"},
        {"delete start 0", OneToFive, [](Variable* v) { v->DeleteArrayElements(0, 2, true); },
         "1=a 2=b 3=c 4=d 5=e"},
        {"count below -1 refused", OneToFive,
         [](Variable* v) { v->DeleteArrayElements(2, -3, true); }, "1=a 2=b 3=c 4=d 5=e"},
        {"delete beyond the end", OneToFive,
         [](Variable* v) { v->DeleteArrayElements(4, 2147483647, true); }, "1=a 2=b 3=c"},
        {"delete one, shift", OneToFive,
         [](Variable* v) { v->DeleteElement(AggregateKey(2), true); }, "1=a 2=c 3=d 4=e"},
        {"delete one", OneToFive, [](Variable* v) { v->DeleteElement(AggregateKey(2), false); },
         "1=a 3=c 4=d 5=e"},
        {"delete gap, shift",
         [] {
             return MakeSparse({{1, "a"}, {2, "b"}, {5, "c"}});
         },
         [](Variable* v) { v->DeleteElement(AggregateKey(3), true); }, "1=a 2=b 4=c"},
        {"collapse",
         [] {
             return MakeSparse({{2, "a"}, {7, "b"}, {9, "c"}});
         },
         [](Variable* v) { EXPECT_EQ(v->ArrayCollapse(), 3); }, "1=a 2=b 3=c"},
    });

    Variable* s = new Variable("s", -1, "7", -1);
    // A delete on a scalar turns it into an empty array even though nothing is removed.
    s->DeleteArrayElements(1, 1, false);
    EXPECT_EQ(s->AggregateType(), Variable::kArray);
    EXPECT_EQ(s->ElementsUsed(), 0);
    s->Release();
}

// Nothing moves or goes past the last index, 2147483647: an insert or merge that would is
// refused and leaves the array as it was, instead of wrapping an index round to a negative one.
TEST(Aggregate, IndicesStopAtTheLastIndex) {
    auto insert = InsertX;
    // merge(count, position) merges count elements of {x, y} from index 1 at position, where 0
    // means after the highest.
    auto merge = [](int32_t count, int32_t position) {
        return [=](Variable* v) {
            Variable* source = MakeArray({"x", "y"});
            v->ArrayMerge(source, 1, count, position, true);
            source->Release();
        };
    };
    // copy places x and y at position and position + 1 without shifting.
    auto copy = [](int32_t position) {
        return [=](Variable* v) {
            Variable* source = MakeArray({"x", "y"});
            v->ArrayCopy(source, 1, 2, position, true);
            source->Release();
        };
    };
    // at_last already uses the last index. below_last is one short of it, so it has room for
    // exactly one more.
    auto at_last = [] { return MakeSparse({{1, "a"}, {2, "b"}, {2147483647, "z"}}); };
    auto below_last = [] { return MakeSparse({{1, "a"}, {2147483646, "y"}}); };
    // merge(2, 2) on below_last would move y from 2147483646 by two, past the last, so nothing
    // changes. merge(1, 2) moves it by one, to exactly the last.
    RunArrayCases({
        {"insert 2 refused", at_last, insert(2), "1=a 2=b 2147483647=z"},
        {"insert 1 refused", at_last, insert(1), "1=a 2=b 2147483647=z"},
        {"append refused", at_last, insert(0), "1=a 2=b 2147483647=z"},
        {"insert moves the highest to the last", below_last, insert(2), "1=a 2=x 2147483647=y"},
        {"append at the last", below_last, insert(0), "1=a 2147483646=y 2147483647=x"},
        {"merge moving the highest refused", at_last, merge(2, 2), "1=a 2=b 2147483647=z"},
        {"merge moving the highest past refused", below_last, merge(2, 2), "1=a 2147483646=y"},
        {"merge placing one past refused", below_last, merge(2, 0), "1=a 2147483646=y"},
        {"merge up to the last", below_last, merge(1, 2), "1=a 2=x 2147483647=y"},
        {"merge after the highest up to the last", below_last, merge(1, 0),
         "1=a 2147483646=y 2147483647=x"},
        {"copy placing one past refused", below_last, copy(2147483647), "1=a 2147483646=y"},
        {"copy up to the last", below_last, copy(2147483646), "1=a 2147483646=x 2147483647=y"},
        {"delete at the last, shift", at_last,
         [](Variable* v) { v->DeleteElement(AggregateKey(2147483647), true); }, "1=a 2=b"},
        {"delete 1, shift", at_last, [](Variable* v) { v->DeleteElement(AggregateKey(1), true); },
         "1=b 2147483646=z"},
    });
    Variable* v = at_last();
    EXPECT_EQ(v->ArrayNext(2), 2147483647);
    // ArrayNext gives 0 after the last index instead of wrapping.
    EXPECT_EQ(v->ArrayNext(2147483647), 0);
    EXPECT_EQ(v->ArrayPrevious(2147483647), 2);
    v->Release();
}

// An array's text is joined in one block: long arrays give the same text as short ones.
TEST(Aggregate, JoinsLongArrays) {
    // Indexes are i * 3, from 3 to 600000, leaving gaps. The values are the integers 1 to 200000.
    const int32_t count = 200000;
    Variable* v = new Variable();
    std::string expected;
    for (int32_t i = 1; i <= count; ++i) {
        Variable* e = new Variable(nullptr, 0, i);
        v->SetElement(AggregateKey(i * 3), e);
        e->Release();
        if (i > 1) expected += ',';
        expected += std::to_string(i);
    }
    Variable* outer = MakeArray({"a"});
    // outer holds v at 2 and a reference to v at 3, so v's text appears twice.
    outer->SetElement(AggregateKey(2), v);
    Variable* reference = new Variable();
    reference->MakeReference(v);
    outer->SetElement(AggregateKey(3), reference);
    reference->Release();
    EXPECT_EQ(Text(v), expected);
    EXPECT_EQ(Text(outer), "a," + expected + "," + expected);
    // outer still holds v, so releasing the test's reference first leaves v alive until outer
    // goes.
    v->Release();
    outer->Release();
}

TEST(Aggregate, Navigation) {
    Variable* v = MakeSparse({{2, "a"}, {7, "b"}, {9, "c"}});
    EXPECT_EQ(v->ArrayMin(), 2);
    EXPECT_EQ(v->ArrayMax(), 9);
    // ArrayNext of an index below the lowest gives the lowest, and of the highest gives 0.
    // ArrayPrevious mirrors it, with 100 giving 9. So 0 stands for none.
    EXPECT_EQ(v->ArrayNext(-3), 2);
    EXPECT_EQ(v->ArrayNext(2), 7);
    EXPECT_EQ(v->ArrayNext(8), 9);
    EXPECT_EQ(v->ArrayNext(9), 0);
    EXPECT_EQ(v->ArrayPrevious(9), 7);
    EXPECT_EQ(v->ArrayPrevious(2), 0);
    EXPECT_EQ(v->ArrayPrevious(100), 9);
    v->Release();

    Variable* scalar = new Variable("s", -1, 3);
    // A scalar gives 0 from every query and has no elements.
    EXPECT_EQ(scalar->ArrayNext(0), 0);
    EXPECT_EQ(scalar->ArrayPrevious(3), 0);
    EXPECT_EQ(scalar->ArrayMax(), 0);
    EXPECT_EQ(scalar->ElementsUsed(), 0);
    scalar->Release();

    // Index 0 is a key, but the array operations count from 1.
    Variable* zero = MakeSparse({{0, "z"}});
    EXPECT_EQ(zero->ArrayMin(), 0);
    EXPECT_EQ(zero->ArrayMax(), 0);
    EXPECT_EQ(zero->ArrayNext(0), 0);
    EXPECT_EQ(zero->ElementsUsed(), 1);
    zero->Release();
}

TEST(Aggregate, MergeAndCopy) {
    // merge(start, count, position, byValue) takes from x, y, z. A start of 0 with a count of -1
    // takes all of them.
    auto merge = [](int32_t start, int32_t count, int32_t position, bool byValue) {
        return [=](Variable* v) {
            Variable* source = MakeArray({"x", "y", "z"});
            v->ArrayMerge(source, start, count, position, byValue);
            source->Release();
        };
    };
    auto copy = [](int32_t start, int32_t count, int32_t position) {
        return [=](Variable* v) {
            // The copy source has no element 2, so a copy leaves the destination's element in that
            // slot untouched, as "copy over with gaps" shows with 3=c.
            Variable* source = MakeSparse({{1, "x"}, {3, "z"}});
            v->ArrayCopy(source, start, count, position, true);
            source->Release();
        };
    };
    // Merging v into itself reads the range before shifting, so b, c, d placed at 3 push c, d, e
    // up to 6..8. Copies within v also read the source first, so copying 1..3 to 2 gives a, a, b,
    // c instead of repeating a. A structure or scalar as the source adds nothing.
    RunArrayCases({
        {"merge all at 2", OneToFive, merge(0, -1, 2, true), "1=a 2=x 3=y 4=z 5=b 6=c 7=d 8=e"},
        {"merge 2 from 2 at the end", OneToFive, merge(2, 2, 0, false),
         "1=a 2=b 3=c 4=d 5=e 6=y 7=z"},
        {"merge count 0", OneToFive, merge(1, 0, 1, true), "1=a 2=b 3=c 4=d 5=e"},
        {"merge into itself inside the range", OneToFive,
         [](Variable* v) { v->ArrayMerge(v, 2, 3, 3, false); }, "1=a 2=b 3=b 4=c 5=d 6=c 7=d 8=e"},
        {"merge into itself before the range", OneToFive,
         [](Variable* v) { v->ArrayMerge(v, 3, 2, 1, true); }, "1=c 2=d 3=a 4=b 5=c 6=d 7=e"},
        {"merge a structure", OneToFive,
         [](Variable* v) {
             Variable* s = new Variable();
             s->Element(AggregateKey("m", -1), true)->SetValue("1", -1);
             v->ArrayMerge(s, 1, -1, 1, true);
             s->Release();
         },
         "1=a 2=b 3=c 4=d 5=e"},
        {"merge into a scalar", [] { return new Variable("s", -1, "7", -1); },
         merge(1, -1, 0, true), "1=x 2=y 3=z"},
        {"copy over with gaps", OneToFive, copy(1, 3, 2), "1=a 2=x 3=c 4=z 5=e"},
        {"copy at the end", OneToFive, copy(0, -1, 0), "1=a 2=b 3=c 4=d 5=e 6=x 8=z"},
        {"copy within, upwards", OneToFive, [](Variable* v) { v->ArrayCopy(v, 1, 3, 2, false); },
         "1=a 2=a 3=b 4=c 5=e"},
        {"copy within, downwards", OneToFive, [](Variable* v) { v->ArrayCopy(v, 2, 3, 1, true); },
         "1=b 2=c 3=d 4=d 5=e"},
        {"copy from a scalar", OneToFive,
         [](Variable* v) {
             Variable* s = new Variable("s", -1, 1);
             v->ArrayCopy(s, 1, 1, 1, true);
             s->Release();
         },
         "1=a 2=b 3=c 4=d 5=e"},
    });

    // By reference the destination shares the Variables; by value it holds
    // copies.
    Variable* v = OneToFive();
    Variable* first = v->Element(AggregateKey(1), false);
    // Copied by reference, element 1 stays the same Variable. Copied by value, it is replaced by a
    // new one with the same text.
    v->ArrayCopy(v, 1, 5, 1, false);
    EXPECT_EQ(v->Element(AggregateKey(1), false), first);
    v->ArrayCopy(v, 1, 5, 1, true);
    EXPECT_NE(v->Element(AggregateKey(1), false), first);
    EXPECT_EQ(Elements(v), "1=a 2=b 3=c 4=d 5=e");
    Variable* shared = v->Element(AggregateKey(2), false);
    // Merging by reference makes element 6 share element 2, so element 2 is counted twice.
    v->ArrayMerge(v, 2, 1, 6, false);
    EXPECT_EQ(v->Element(AggregateKey(6), false), shared);
    EXPECT_EQ(shared->ReferenceCount(), 2);
    v->Release();
}

TEST(Aggregate, LargeArraysUseIterativeWalks) {
    Variable* v = new Variable();
    // Index 0 appends, so elements 1 to 1000 hold i % 10.
    for (int32_t i = 1; i <= 1000; ++i) {
        Variable* e = new Variable(nullptr, 0, i % 10);
        v->InsertArrayElement(0, e);
        e->Release();
    }
    // The copy constructor gives a separate array of 1000 elements.
    Variable* copy = new Variable(*v);
    EXPECT_EQ(copy->ElementsUsed(), 1000);
    // Deleting 1..500 with shift moves 501..1000 down to 1..500. The new element 1 was 501 and
    // holds 501 % 10 = 1.
    copy->DeleteArrayElements(1, 500, true);
    EXPECT_EQ(copy->ArrayMin(), 1);
    EXPECT_EQ(copy->ArrayMax(), 500);
    EXPECT_EQ(copy->Element(AggregateKey(1), false)->ValueInteger(), 1);
    copy->InsertArrayElement(1, v);
    EXPECT_EQ(copy->ArrayMax(), 501);
    // 1000 single-digit values and 999 commas give 1999 characters. The edits to copy leave v
    // unchanged.
    EXPECT_EQ(Text(v).size(), 1999u);
    // Deleting the odd indexes without shift leaves 500 elements at the even ones, and collapse
    // renumbers them 1..500.
    for (int32_t i = 1; i <= 1000; i += 2) v->DeleteElement(AggregateKey(i), false);
    EXPECT_EQ(v->ArrayCollapse(), 500);
    EXPECT_EQ(v->ArrayMax(), 500);
    // copy holds v, so copy is released first.
    copy->Release();
    v->Release();
}

TEST(Aggregate, ValuesHoldingThemselves) {
    // Directly.
    Variable* v = MakeArray({"a"});
    // v holding itself has two references: the test's and its own element 2.
    v->SetElement(AggregateKey(2), v);
    EXPECT_EQ(v->ReferenceCount(), 2);
    // The element that is v itself adds nothing to the text, which stays "a".
    EXPECT_EQ(Text(v), "a");
    EXPECT_TRUE(v->IsTrue());
    // Copying turns the self element into an empty value instead of copying without end.
    Variable* copy = new Variable(*v);
    EXPECT_EQ(copy->ElementsUsed(), 2);
    EXPECT_TRUE(copy->Element(AggregateKey(2), false)->IsEmpty());
    copy->Release();
    // Setting a scalar value drops the elements, and the self-reference with them.
    v->SetValue("scalar", -1);
    EXPECT_EQ(v->ReferenceCount(), 1);
    v->Release();

    // Through a reference, and with the last outside reference dropped
    // while the value is changed through a borrowed pointer.
    v = MakeArray({"a"});
    ReferenceVariable* r = new ReferenceVariable("r", -1, v);
    v->SetElement(AggregateKey(2), r);
    r->Release();
    // Through a reference, the self element gives an empty field: "a,".
    EXPECT_EQ(Text(v), "a,");
    Variable* deep = new Variable(*v);
    EXPECT_EQ(deep->ElementsUsed(), 2);
    EXPECT_TRUE(deep->Element(AggregateKey(2), false)->IsEmpty());
    deep->Release();
    // After the test's release, the cycle alone keeps v at one reference.
    v->Release();
    EXPECT_EQ(v->ReferenceCount(), 1);
    v->Clear();  // drops the cycle; v goes with it
}

}  // namespace
