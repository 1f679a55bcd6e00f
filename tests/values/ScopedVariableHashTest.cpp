/*
 * Checks tables that undo scopes or lean on another table. A SystemVariableHash records inserts,
 * replaces and reference binds made after PushScope, and PopScope puts back the outer Variable and
 * entry level and releases what the scope added; in-place edits outlive the scope. A
 * ReferenceVariableHash keeps its own entry layout, caches each own entry's target index in the
 * entry's level (-1 until resolved) and passes other names to the target. A ClonedVariableHash
 * copies a source's Variables and, for system or reference sources, its target too.
 */
#include <gtest/gtest.h>

#include "tests/values/StoreTestSupport.h"
#include "tests/values/ValueTestSupport.h"
#include "values/ClonedVariableHash.h"
#include "values/Dictionary.h"
#include "values/ReferenceVariableHash.h"
#include "values/SystemVariableHash.h"
#include "values/VariableList.h"

namespace {

class SystemVariableHashTest : public ::testing::Test {
   protected:
    Variable* Value(const char* name) {
        Variable* v = nullptr;
        table_.Lookup(&v, name, -1, false);
        return v;
    }
    // Gives -99 when the name has no entry, so that case differs from every level seen in these
    // tests.
    int32_t Level(const char* name) {
        VariableHashEntry* entry = nullptr;
        table_.Find(-1, name, -1, &entry);
        return entry != nullptr ? entry->level : -99;
    }

    Dictionary dictionary_;
    SystemVariableHash table_{&dictionary_, 12, 512};
};

// Shadowing x in a scope swaps the Variable in the same entry (Entries stays 1) and lifts its
// level to 1; PopScope restores outer at level 0 and releases inner.
TEST_F(SystemVariableHashTest, ShadowingIsUndone) {
    Variable* outer = new Variable("x", -1, 1);
    table_.InsertVariable(outer);
    table_.PushScope();
    EXPECT_EQ(table_.ScopeLevel(), 1);
    Variable* inner = new Variable("x", -1, 2);
    // Keeps inner alive after the table's release, so the count of 1 below shows the table dropped
    // only its own reference.
    inner->Retain();
    EXPECT_EQ(table_.InsertVariable(inner), 0);
    EXPECT_EQ(Value("x"), inner);
    EXPECT_EQ(Level("x"), 1);
    EXPECT_EQ(table_.Entries(), 1);
    EXPECT_TRUE(table_.PopScope());
    EXPECT_EQ(Value("x"), outer);
    EXPECT_EQ(Level("x"), 0);
    EXPECT_EQ(inner->ReferenceCount(), 1);
    inner->Release();
    // At level 0 there is no scope left, so PopScope reports false.
    EXPECT_FALSE(table_.PopScope());
}

// Entries made inside a scope survive PopScope at level 0, but their Variables go, even the one
// inserted later to shadow "named".
TEST_F(SystemVariableHashTest, NamesMadeInAScopeLoseTheirVariable) {
    table_.PushScope();
    table_.SetValue("fresh", -1, "v", -1);
    table_.InsertName("named", -1);
    Variable* out = nullptr;
    table_.Lookup(&out, "named", -1, true);  // made in the scope, then shadowed below
    table_.InsertVariable(new Variable("named", -1, 3));
    EXPECT_EQ(Value("named")->ValueInteger(), 3);
    EXPECT_TRUE(table_.PopScope());
    EXPECT_EQ(table_.Entries(), 2);
    EXPECT_EQ(Value("fresh"), nullptr);
    EXPECT_EQ(Level("fresh"), 0);
    EXPECT_EQ(Value("named"), nullptr);
    EXPECT_EQ(Level("named"), 0);
}

// One PopScope undoes both level-2 inserts, landing on "1" rather than "2".
TEST_F(SystemVariableHashTest, NestedScopesRestoreStepByStep) {
    table_.SetValue("x", -1, "0", -1);
    table_.PushScope();
    table_.InsertVariable(new Variable("x", -1, "1", -1));
    table_.PushScope();
    table_.InsertVariable(new Variable("x", -1, "2", -1));
    table_.InsertVariable(new Variable("x", -1, "2b", -1));
    EXPECT_EQ(Level("x"), 2);
    EXPECT_EQ(Text(Value("x")), "2b");
    table_.PopScope();
    EXPECT_EQ(Text(Value("x")), "1");
    EXPECT_EQ(Level("x"), 1);
    table_.PopScope();
    EXPECT_EQ(Text(Value("x")), "0");
    EXPECT_EQ(Level("x"), 0);
}

// ReplaceVariable picks the entry by the new Variable's name, so "R" replaces "r"; BindReference
// makes b read target's 7.
TEST_F(SystemVariableHashTest, ReplaceAndBindAreUndone) {
    Variable* target = new Variable("t", -1, 7);
    table_.SetValue("r", -1, "plain", -1);
    table_.SetValue("b", -1, "plain", -1);
    table_.PushScope();
    table_.ReplaceVariable(new Variable("R", -1, "replaced", -1));
    table_.BindReference(table_.Find(-1, "b", -1, nullptr), target);
    table_.BindReference(99, target);
    EXPECT_EQ(Text(Value("r")), "replaced");
    EXPECT_EQ(Value("b")->ValueInteger(), 7);
    // One reference from new and one from the bind on b; the bind to index 99, which names no
    // entry, took none.
    EXPECT_EQ(target->ReferenceCount(), 2);
    // Not recorded: these stay after the scope.
    table_.InsertName("e", -1);
    table_.PopScope();
    EXPECT_EQ(Text(Value("r")), "plain");
    EXPECT_EQ(Text(Value("b")), "plain");
    EXPECT_EQ(target->ReferenceCount(), 1);

    // Only in-place changes here; none is recorded, so all outlive the pop and r stays cleared.
    table_.PushScope();
    table_.Entry(table_.Find(-1, "e", -1, nullptr), true)->SetValue("kept", -1);
    table_.ClearValue("r", -1);
    table_.SetValueByPath("b", -1, "set", -1, true);
    EXPECT_EQ(Text(Value("b")), "set");
    table_.PopScope();
    EXPECT_EQ(Text(Value("e")), "kept");
    EXPECT_TRUE(Value("r")->IsEmpty());
    EXPECT_EQ(Text(Value("b")), "set");

    // Outside a scope the old Variables are released at once.
    table_.BindReference(table_.Find(-1, "b", -1, nullptr), target);
    EXPECT_EQ(target->ReferenceCount(), 2);
    target->Release();
}

// Deleting a table with two scopes open still releases its Variables, the shadowed kept included,
// leaving only the test's extra reference.
TEST_F(SystemVariableHashTest, OpenScopesAreReleasedWithTheTable) {
    SystemVariableHash* table = new SystemVariableHash(&dictionary_, 4, 8);
    Variable* kept = new Variable("x", -1, 1);
    kept->Retain();
    table->InsertVariable(kept);
    table->PushScope();
    table->InsertVariable(new Variable("x", -1, 2));
    table->PushScope();
    table->InsertVariable(new Variable("y", -1, 3));
    delete table;
    EXPECT_EQ(kept->ReferenceCount(), 1);
    kept->Release();
}

// A reference table whose own layout is filled by name, as reading a
// section would fill it.
class LayoutTable : public ReferenceVariableHash {
   public:
    LayoutTable(Dictionary* dictionary, VariableHash* source)
        : ReferenceVariableHash(dictionary, source, 4, 8) {}
    // Inserts through the base VariableHash so the name lands in the own layout instead of the
    // target, then sets level -1: no target index cached yet.
    int32_t AddOwn(const char* name) {
        int32_t index = VariableHash::Insert(-1, name, -1, nullptr);
        entries_[index].level = -1;
        return index;
    }
    int32_t Cached(int32_t index) { return entries_[index].level; }
};

// Reading entry 1 finds "b" in the target, ignoring case, and caches 0; entry 0 ("a") is absent
// there and stays -1 until a creating Lookup adds it as target entry 1.
TEST(ReferenceVariableHash, ResolvesNamesInTheTarget) {
    Dictionary target_names;
    VariableHash target(&target_names, 12, 512, 0);
    target.SetValue("b", -1, "in target", -1);
    Dictionary names;
    LayoutTable table(&names, &target);
    EXPECT_EQ(table.AddOwn("a"), 0);
    EXPECT_EQ(table.AddOwn("B"), 1);
    EXPECT_EQ(table.Target(), &target);

    EXPECT_EQ(Text(table.Entry(1, false)), "in target");
    EXPECT_EQ(table.Cached(1), 0);
    EXPECT_EQ(table.Cached(0), -1);
    EXPECT_EQ(table.Entry(0, false), nullptr);
    Variable* out = nullptr;
    // True since "A" is in the own layout, though nothing is created yet.
    EXPECT_TRUE(table.Lookup(&out, "A", -1, false));
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(table.Lookup(&out, "A", -1, true));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(table.Cached(0), 1);
    EXPECT_EQ(target.Entries(), 2);
    EXPECT_EQ(target.Entry(1, false), out);

    // Names outside the own layout, and everything else, go to the target.
    EXPECT_FALSE(table.Lookup(&out, "c", -1, true));
    table.SetValue("c", -1, "new", -1);
    // Counted in the target: b, a and c; "d" then becomes target entry 3.
    EXPECT_EQ(table.Entries(), 3);
    EXPECT_EQ(table.Find(-1, "C", -1, nullptr), 2);
    EXPECT_EQ(table.InsertName("d", -1), 3);
    EXPECT_FALSE(table.LookupPath(&out, "c[x]", -1, false));
    EXPECT_STREQ(table.Error().Text(), "Array index must be positive integer");

    Variable* bound = new Variable("v", -1, 5);
    EXPECT_EQ(table.AddOwn("e"), 2);
    // Entry 2 has no cached index, so binding creates "e" in the target as a reference Variable
    // reading bound's 5.
    table.BindReference(2, bound);
    EXPECT_EQ(table.Entry(2, false)->ValueInteger(), 5);
    EXPECT_EQ(target.Entry(table.Cached(2), false)->Kind(), Variable::kKindReference);
    table.BindReference(0, bound);
    EXPECT_EQ(target.Entry(1, false)->Kind(), Variable::kKindReference);
    bound->Release();

    VariableList list;
    table.Dump(&list);
    EXPECT_EQ(list.Count(), 4);
}

// "present" is matched to the target's "PRESENT" while reading; "missing" stays unresolved until a
// creating Lookup adds it to the target.
TEST(ReferenceVariableHash, ReadFromASection) {
    Dictionary names;
    VariableHash layout(&names, 4, 8, 0);
    for (const char* name : {"present", "missing"}) layout.InsertName(name, -1);
    MemoryFileManager files;
    TaggedFile writer(&files);
    ASSERT_TRUE(writer.Create("t.zkc", nullptr, 0));
    ASSERT_TRUE(layout.WriteSection(&writer, TaggedFile::Tag("glbl")));
    ASSERT_TRUE(writer.Finish());

    Dictionary target_names;
    VariableHash target(&target_names, 12, 512, 0);
    target.SetValue("PRESENT", -1, "here", -1);
    ReferenceVariableHash table(&names, &target, 4, 8);
    TaggedFile reader(&files);
    ASSERT_TRUE(reader.Open("t.zkc", FileManager::kOpenRead));
    ASSERT_TRUE(table.ReadSection(&reader, TaggedFile::Tag("glbl"))) << table.Error().Text();

    EXPECT_EQ(Text(table.Entry(0, false)), "here");
    EXPECT_EQ(table.Entry(1, false), nullptr);
    Variable* out = nullptr;
    EXPECT_TRUE(table.Lookup(&out, "missing", -1, true));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(target.Entries(), 2);
    EXPECT_EQ(table.Entry(1, false), out);
    EXPECT_STREQ(target.Entry(1, false)->Name().Text(), "missing");
}

// A clone of a plain table is its own target; with true it holds separate copies of the Variables,
// with false only the entries.
TEST(ClonedVariableHash, OfAPlainTable) {
    Dictionary names;
    VariableHash source(&names, 12, 512, 0);
    source.SetValue("a", -1, "1", -1);
    source.InsertName("b", -1);
    Dictionary copy(names);
    ClonedVariableHash clone(nullptr, &copy, &source, true);
    EXPECT_EQ(clone.Target(), &clone);
    Variable* a = clone.Entry(0, false);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, source.Entry(0, false));
    a->SetValue("changed", -1);
    EXPECT_EQ(Text(source.Entry(0, false)), "1");
    EXPECT_EQ(clone.Find(-1, "B", -1, nullptr), 1);

    ClonedVariableHash bare(nullptr, &copy, &source, false);
    EXPECT_EQ(bare.Entry(0, false), nullptr);
    EXPECT_EQ(bare.Entries(), 2);
}

// Cloning a system table gives a new SystemVariableHash target, so the clone's scopes leave the
// source at level 0; cloning a reference table also copies the table it points at.
TEST(ClonedVariableHash, OfLinkedAndSystemTables) {
    Dictionary target_names;
    SystemVariableHash system(&target_names, 12, 512);
    system.SetValue("s", -1, "system", -1);

    Dictionary copy(target_names);
    ClonedVariableHash of_system(nullptr, &copy, &system, true);
    VariableHash* cloned_target = of_system.Target();
    EXPECT_NE(cloned_target, &system);
    EXPECT_NE(dynamic_cast<SystemVariableHash*>(cloned_target), nullptr);
    EXPECT_EQ(Text(of_system.Entry(0, false)), "system");
    of_system.PushScope();
    EXPECT_EQ(cloned_target->ScopeLevel(), 1);
    EXPECT_EQ(system.ScopeLevel(), 0);
    of_system.PopScope();

    Dictionary names;
    LayoutTable layout(&names, &system);
    layout.AddOwn("s");
    Dictionary layout_copy(names);
    ClonedVariableHash of_layout(nullptr, &layout_copy, &layout, true);
    Variable* s = of_layout.Entry(0, false);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Text(s), "system");
    EXPECT_NE(s, system.Entry(0, false));
    EXPECT_NE(dynamic_cast<SystemVariableHash*>(of_layout.Target()), nullptr);

    VariableHash plain(&target_names, 12, 512, 0);
    plain.SetValue("p", -1, "plain", -1);
    LayoutTable over_plain(&names, &plain);
    // Even with false the target is copied: Entries and Lookup reach the copy, which still has p.
    ClonedVariableHash of_plain_layout(nullptr, &layout_copy, &over_plain, false);
    EXPECT_NE(of_plain_layout.Target(), &plain);
    EXPECT_EQ(of_plain_layout.Entries(), 1);
    Variable* out = nullptr;
    EXPECT_TRUE(of_plain_layout.Lookup(&out, "p", -1, true));
    EXPECT_NE(out, nullptr);
}

}  // namespace
