/*
 * Tests the Variable subclasses: ImmutableVariable locking and copying, NULLVariable swallowing
 * every write, ReferenceVariable forwarding values and reference counts to its target, callback
 * structures drawing members from a CallbackVariableCallback, and DynamicImmutableVariable
 * refreshing a stale value. Each test makes its Variables with new and ends by releasing them, so
 * the reference counts checked along the way must balance out for the objects to be freed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/values/ValueTestSupport.h"
#include "values/CallbackVariable.h"
#include "values/CallbackVariableCallback.h"
#include "values/DynamicImmutableVariable.h"
#include "values/ImmutableVariable.h"
#include "values/NULLVariable.h"
#include "values/ReferenceVariable.h"

namespace {

TEST(ImmutableVariable, LockedValueIgnoresChanges) {
    // The last argument locks the value at construction.
    ImmutableVariable* v = new ImmutableVariable("v", -1, "fixed", -1, true);
    Variable* other = new Variable("o", -1, 5);
    char* buffer = new char[16];
    std::memcpy(buffer, "handed over", 11);
    mpd_t* number = MakeDecimal("1.5");
    // While locked every setter returns 1 and changes nothing; buffers and decimals handed over
    // without copying are still taken over and freed.
    EXPECT_EQ(v->SetValue("x", -1), 1);
    EXPECT_EQ(v->SetValueInteger(1), 1);
    EXPECT_EQ(v->SetValueVariable(other), 1);
    EXPECT_EQ(v->SetValueNocopy(buffer, 11, 16), 1);  // freed: ASan checks
    EXPECT_EQ(v->SetValueDecimalNocopy(number), 1);   // freed too
    v->Clear();
    v->MakeAggregate(Variable::kArray);
    v->SetElement(AggregateKey(1), other);
    EXPECT_EQ(Text(v), "fixed");
    EXPECT_EQ(v->AggregateType(), Variable::kScalar);

    v->Unlock();
    // Once unlocked, assignment from another Variable takes its value 5.
    EXPECT_EQ(v->SetValueVariable(other), 1);
    EXPECT_EQ(v->ValueInteger(), 5);
    other->Release();
    v->Release();
}

TEST(ImmutableVariable, MemberLookupWithCreate) {
    ImmutableVariable* s = new ImmutableVariable(false);
    // Creating a member of an unlocked ImmutableVariable structure adds an unlocked
    // ImmutableVariable.
    Variable* added = s->Element(AggregateKey("a", -1), true);
    ASSERT_NE(dynamic_cast<ImmutableVariable*>(added), nullptr);
    EXPECT_FALSE(static_cast<ImmutableVariable*>(added)->IsLocked());
    EXPECT_EQ(s->ElementsUsed(), 1);

    s->Lock();
    // Locking the structure also locks the member it holds.
    EXPECT_TRUE(static_cast<ImmutableVariable*>(added)->IsLocked());
    // After locking, creation adds nothing: every missing member yields the same Null-kind
    // Variable, which is not counted among the elements.
    Variable* missing = s->Element(AggregateKey("b", -1), true);
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->Kind(), Variable::kKindNull);
    EXPECT_EQ(s->Element(AggregateKey("c", -1), true), missing);
    EXPECT_EQ(s->ElementsUsed(), 1);
    // Member names are matched without case.
    EXPECT_EQ(s->Element(AggregateKey("A", -1), true), added);
    s->Release();
}

TEST(ImmutableVariable, StoresCopiesAndLocksAtEveryDepth) {
    ImmutableVariable* s = new ImmutableVariable(false);
    Variable* plain = new Variable("p", -1, "before", -1);
    // A plain Variable is stored as a copy taken at that moment: later writes to it don't reach
    // the member, and its count stays 1.
    s->SetElement(AggregateKey("p", -1), plain);
    plain->SetValue("after", -1);
    Variable* member = s->Element(AggregateKey("p", -1), false);
    EXPECT_NE(member, plain);
    EXPECT_EQ(Text(member), "before");
    EXPECT_EQ(plain->ReferenceCount(), 1);

    ImmutableVariable* inner = new ImmutableVariable(false);
    ImmutableVariable* innermost = new ImmutableVariable("x", -1, 1, false);
    inner->SetElement(AggregateKey("x", -1), innermost);
    s->SetElement(AggregateKey("inner", -1), inner);
    // An ImmutableVariable element is stored as the same object, so locking the outer structure
    // reaches it and its own members.
    EXPECT_EQ(s->Element(AggregateKey("inner", -1), false), inner);
    s->Lock();
    EXPECT_TRUE(inner->IsLocked());
    EXPECT_TRUE(innermost->IsLocked());
    s->Unlock();
    EXPECT_FALSE(innermost->IsLocked());

    // Structural changes do nothing, locked or not.
    ImmutableVariable* array = new ImmutableVariable(false);
    // SetElement does store; the inserts, deletes, merges and copies after it leave the single
    // element "after" in place.
    array->SetElement(AggregateKey(1), plain);
    array->InsertArrayElement(1, plain);
    array->DeleteElement(AggregateKey(1), true);
    array->DeleteArrayElements(1, -1, true);
    array->ArrayMerge(array, 1, -1, 0, true);
    array->ArrayCopy(array, 1, -1, 2, true);
    EXPECT_EQ(Elements(array), "1=after");
    // Collapsing reports 1 whether locked or not.
    EXPECT_EQ(array->ArrayCollapse(), 1);
    array->Lock();
    EXPECT_EQ(array->ArrayCollapse(), 1);

    // Assignment from an aggregate makes ImmutableVariable copies.
    ImmutableVariable* copy = new ImmutableVariable(false);
    Variable* source = MakeArray({"a", "b"});
    // Elements copied from a plain array are made as ImmutableVariables.
    copy->SetValueVariable(source);
    EXPECT_EQ(Text(copy), "a,b");
    EXPECT_NE(dynamic_cast<ImmutableVariable*>(copy->Element(AggregateKey(2), false)), nullptr);
    // The clone of a locked ImmutableVariable is locked too.
    Variable* clone = array->Clone(nullptr);
    EXPECT_TRUE(static_cast<ImmutableVariable*>(clone)->IsLocked());
    EXPECT_EQ(Text(clone), "after");

    clone->Release();
    source->Release();
    copy->Release();
    array->Release();
    innermost->Release();
    inner->Release();
    plain->Release();
    s->Release();
}

TEST(ImmutableVariable, HoldingItselfLocksOnce) {
    ImmutableVariable* v = new ImmutableVariable(false);
    // v holds itself as element 1, so Lock must stop at a Variable it is already locking.
    v->SetElement(AggregateKey(1), v);
    v->Lock();
    EXPECT_TRUE(v->IsLocked());
    v->Unlock();
    // The copy constructor copies the one element.
    Variable* copy = new ImmutableVariable(*v);
    EXPECT_EQ(copy->ElementsUsed(), 1);
    copy->Release();
    v->Clear();
    v->Release();
}

TEST(NULLVariable, StaysNull) {
    NULLVariable* null = new NULLVariable();
    EXPECT_EQ(null->Kind(), Variable::kKindNull);
    EXPECT_FALSE(null->IsTrue());
    EXPECT_TRUE(null->IsEmpty());
    EXPECT_EQ(Text(null), "");
    EXPECT_EQ(null->ValueInteger(), 0);
    int32_t flag = 7;
    // The decimal value is zero and the flag is set to 0, whatever it held before.
    EXPECT_EQ(DecimalText(null->ValueDecimalChecked(&flag)), "0");
    EXPECT_EQ(flag, 0);
    null->SetValue("x", -1);
    EXPECT_EQ(Text(null), "");
    // Creation at any depth returns the NULLVariable itself, so chained writes end in it and
    // change nothing.
    Variable* step = null->Element(AggregateKey("a", -1), true);
    step = step->Element(AggregateKey(3), true);
    step = step->Element(AggregateKey("b", -1), true);
    EXPECT_EQ(step, null);
    // Without creation no element is found.
    EXPECT_EQ(null->Element(AggregateKey("a", -1), false), nullptr);
    EXPECT_EQ(null->ElementOrSelf(AggregateKey(1), true), null);
    Variable* clone = null->Clone(nullptr);
    EXPECT_EQ(clone->Kind(), Variable::kKindNull);
    clone->Release();
    null->Release();
}

TEST(ReferenceVariable, ForwardsValueAndCountsOnTarget) {
    Variable* target = new Variable("t", -1, "value", -1);
    // The reference retains its target, bringing the target's count to 2.
    ReferenceVariable* r = new ReferenceVariable("r", -1, target);
    EXPECT_EQ(target->ReferenceCount(), 2);
    EXPECT_EQ(r->Kind(), Variable::kKindReference);
    EXPECT_EQ(r->TargetKind(), Variable::kKindPlain);
    EXPECT_EQ(r->NextIdentity(), target);
    // The reference keeps its own name while values, element creation and text all come from the
    // target.
    EXPECT_EQ(r->RealIdentity(), target);
    EXPECT_STREQ(r->Name().Text(), "r");
    EXPECT_EQ(Text(r), "value");
    r->SetValueInteger(4);
    EXPECT_EQ(target->ValueInteger(), 4);
    r->Element(AggregateKey(2), true)->SetValue("e", -1);
    EXPECT_EQ(Elements(target), "2=e");
    String out("x", -1);
    // Appends the target's text after a comma to what out already holds.
    r->AppendText(out);
    EXPECT_STREQ(out.Text(), "x,e");

    Variable* clone = r->Clone(nullptr);
    // A clone is a plain Variable with the reference's name and a copy of the target's elements.
    EXPECT_EQ(clone->Kind(), Variable::kKindPlain);
    EXPECT_STREQ(clone->Name().Text(), "r");
    EXPECT_EQ(Elements(clone), "2=e");
    clone->Release();

    // Retained twice and released three times: the target is released three
    // times and the reference is gone.
    r->Retain();
    r->Retain();
    EXPECT_EQ(target->ReferenceCount(), 4);
    r->Release();
    r->Release();
    r->Release();
    EXPECT_EQ(target->ReferenceCount(), 1);
    target->Release();
}

TEST(ReferenceVariable, MakeReference) {
    Variable* t = new Variable("t", -1, "target", -1);
    Variable* holder = MakeArray({"x"});
    Variable* entry = holder->Element(AggregateKey(1), false);
    entry->Retain();  // two holders now
    // Each holder of entry counts on the target: t goes from 1 to 3.
    entry->MakeReference(t);
    EXPECT_EQ(t->ReferenceCount(), 3);
    EXPECT_EQ(Text(holder), "target");
    holder->Element(AggregateKey(1), false)->SetValue("written", -1);
    EXPECT_EQ(Text(t), "written");
    EXPECT_EQ(entry->Kind(), Variable::kKindReference);

    // Retargeting moves every reference.
    Variable* u = new Variable("u", -1, 1);
    // Retargeting gives back the two references on t and puts them on u.
    entry->MakeReference(u);
    EXPECT_EQ(t->ReferenceCount(), 1);
    EXPECT_EQ(u->ReferenceCount(), 3);

    // Onto a reference that ends at the same Variable: nothing changes.
    ReferenceVariable* back = new ReferenceVariable("b", -1, entry);
    // back reaches u through entry, so binding entry to it leaves entry pointing straight at u.
    entry->MakeReference(back);
    EXPECT_EQ(entry->NextIdentity(), u);
    Variable* plain = new Variable("p", -1, 1);
    ReferenceVariable* toPlain = new ReferenceVariable("tp", -1, plain);
    // toPlain leads back to plain, and binding a Variable to itself is refused too: plain stays
    // plain both times.
    plain->MakeReference(toPlain);
    EXPECT_EQ(plain->Kind(), Variable::kKindPlain);
    plain->MakeReference(plain);
    EXPECT_EQ(plain->Kind(), Variable::kKindPlain);

    toPlain->Release();
    plain->Release();
    back->Release();
    entry->Release();
    holder->Release();
    EXPECT_EQ(u->ReferenceCount(), 1);
    u->Release();
    t->Release();
}

TEST(ReferenceVariable, MakeReferenceOfAnAggregateOntoItsElement) {
    Variable* v = MakeArray({"a", "b"});
    Variable* element = v->Element(AggregateKey(2), false);
    // After v becomes a reference to its own element, the reference is the only holder left, so
    // the element's count is 1.
    v->MakeReference(element);
    EXPECT_EQ(Text(v), "b");
    EXPECT_EQ(element->ReferenceCount(), 1);
    v->Release();
}

// Supplies the members "scratch" and "stored", and counts its own destruction in the given
// integer.
class TestCallback : public CallbackVariableCallback {
   public:
    explicit TestCallback(int* freed) : freed_(freed) {}
    ~TestCallback() override { ++*freed_; }
    // Returns true for a member it supplied; false leaves the member missing.
    bool Member(Variable* structure, AggregateKey& key) override {
        std::string name = key.IndexText().Text();
        if (name == "scratch") {
            // Writes into scratch_ without adding a member, so the structure's element count stays
            // unchanged.
            scratch_->SetValue("from scratch", -1);
            return true;
        }
        if (name == "stored") {
            Variable* member = new Variable("stored", -1, "kept", -1);
            // Stores the member in the structure, so later lookups find it there without asking
            // the callback.
            structure->SetElement(key, member);
            member->Release();
            return true;
        }
        return false;
    }

   private:
    int* freed_;
};

TEST(CallbackVariable, MembersFromTheCallback) {
    int freed = 0;
    CallbackStructVariable* s = new CallbackStructVariable(new TestCallback(&freed));
    EXPECT_EQ(Text(s->Element(AggregateKey("scratch", -1), false)), "from scratch");
    // The scratch member is not stored in the structure.
    EXPECT_EQ(s->ElementsUsed(), 0);
    EXPECT_EQ(s->Element(AggregateKey("absent", -1), false), nullptr);
    Variable* stored = s->Element(AggregateKey("stored", -1), false);
    EXPECT_EQ(Text(stored), "kept");
    EXPECT_EQ(s->Element(AggregateKey("STORED", -1), false), stored);
    // With creation a member the callback does not supply is made empty and stored, giving two
    // elements with "stored".
    Variable* created = s->Element(AggregateKey("absent", -1), true);
    EXPECT_TRUE(created->IsEmpty());
    EXPECT_EQ(s->ElementsUsed(), 2);
    // An index with creation turns the structure into an array; the member lookup with creation
    // below turns it back into a structure.
    s->Element(AggregateKey(1), true);
    EXPECT_EQ(s->AggregateType(), Variable::kArray);
    EXPECT_EQ(Text(s->Element(AggregateKey("scratch", -1), true)), "from scratch");
    EXPECT_EQ(s->AggregateType(), Variable::kStructure);

    // Rebinding frees the old callback.
    s->MakeCallbackStruct(new TestCallback(&freed));
    EXPECT_EQ(freed, 1);
    s->Release();
    EXPECT_EQ(freed, 2);
}

TEST(CallbackVariable, PlainVariableBecomesCallbackStructure) {
    int freed = 0;
    Variable* v = new Variable();
    v->Element(AggregateKey("own", -1), true)->SetValue("1", -1);
    Variable* holder = MakeArray({});
    holder->SetElement(AggregateKey(1), v);
    // The conversion happens in place: the holder still has the same Variable, with its own member
    // kept.
    v->MakeCallbackStruct(new TestCallback(&freed));
    Variable* held = holder->Element(AggregateKey(1), false);
    EXPECT_EQ(held, v);
    EXPECT_EQ(Text(held->Element(AggregateKey("own", -1), false)), "1");
    EXPECT_EQ(Text(held->Element(AggregateKey("scratch", -1), false)), "from scratch");
    EXPECT_EQ(v->ReferenceCount(), 2);

    // Attaching the callback elsewhere makes v drop its link.
    TestCallback* moved = new TestCallback(&freed);
    CallbackVariable* other = new CallbackVariable(moved);
    // v's previous callback is freed, and v now shares moved with other.
    v->MakeCallbackStruct(moved);
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(Text(v->Element(AggregateKey("scratch", -1), false)), "from scratch");
    // other's release leaves moved alive, since v still uses it.
    other->Release();
    EXPECT_EQ(freed, 1);
    // A third owner taking moved cuts v's link to it, while v keeps its stored members; releasing
    // third then frees moved.
    CallbackVariable* third = new CallbackVariable(moved);
    EXPECT_EQ(v->Element(AggregateKey("scratch", -1), false), nullptr);
    EXPECT_EQ(Text(v->Element(AggregateKey("own", -1), false)), "1");
    third->Release();
    EXPECT_EQ(freed, 2);

    // An ImmutableVariable frees an offered callback.
    ImmutableVariable* fixed = new ImmutableVariable(false);
    // An ImmutableVariable refuses the callback and frees it at once.
    fixed->MakeCallbackStruct(new TestCallback(&freed));
    EXPECT_EQ(freed, 3);
    fixed->Release();
    v->Release();
    holder->Release();
}

// Caches the number of refreshes as its value, relocking after each write so outside setters stay
// ignored.
class Counter : public DynamicImmutableVariable {
   public:
    Counter() : DynamicImmutableVariable("counter", -1) {}
    bool IsCurrent() override { return current_; }
    void Refresh() override {
        ++refreshes_;
        Unlock();
        SetValueInteger(refreshes_);
        Lock();
        current_ = true;
    }
    void Invalidate() override { current_ = false; }
    int refreshes_ = 0;

   private:
    bool current_ = false;
};

TEST(DynamicImmutableVariable, RefreshesWhenStale) {
    Counter* c = new Counter();
    EXPECT_TRUE(c->IsLocked());
    // IsTrue reads the value as it stands without refreshing, so the count is still 0 after it.
    EXPECT_FALSE(c->IsTrue());  // truth uses the value as it stands
    EXPECT_EQ(c->refreshes_, 0);
    // The first read of the value refreshes it: 1.
    EXPECT_EQ(c->ValueInteger(), 1);
    EXPECT_EQ(Text(c), "1");
    EXPECT_EQ(c->refreshes_, 1);
    c->Invalidate();
    EXPECT_EQ(c->Type(), Variable::kTypeInteger);
    // After Invalidate the next value read refreshes again, giving 2.
    EXPECT_EQ(c->ValueInteger(), 2);
    c->SetValueInteger(99);
    // The setter is ignored because the Variable is locked outside Refresh.
    EXPECT_EQ(c->ValueInteger(), 2);
    c->Release();
}

}  // namespace
