/*
 * Tests the VariableHash tables: case-insensitive insertion and lookup, the order of names within
 * a bucket's chain, capacity growth, replacing and binding entry Variables, path lookups with
 * member and index selectors, copies of a table's layout, the UserVariableHash defaults and the
 * scope prefixes read by ParseVariableScope. ChainProbe subclasses VariableHash to read its bucket
 * heads and next links, and ChainModel rebuilds the expected chains from their defining rule, so
 * random inserts can be compared bucket by bucket and lookup by lookup. Each fixture test starts
 * from a fresh Dictionary and a table made with 12 bits and a capacity of 512.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/String.h"
#include "tests/values/ValueTestSupport.h"
#include "values/Dictionary.h"
#include "values/ReferenceVariable.h"
#include "values/UserVariableHash.h"
#include "values/VariableHash.h"
#include "values/VariableList.h"

namespace {

// Exposes the chains, whose order the compiled-file format depends on.
class ChainProbe : public VariableHash {
   public:
    // The 4 is the starting capacity, so seven inserts already force one growth; 0 bits gives a
    // single bucket, which puts every name in bucket 0.
    ChainProbe(Dictionary* dictionary, int32_t bits) : VariableHash(dictionary, bits, 4, 0) {}
    explicit ChainProbe(const VariableHash* layout) : VariableHash(layout) {}
    // Walks from the bucket's head along next_ until the -1 end mark and writes each entry as
    // name#index, separated by spaces.
    std::string Chain(int32_t bucket) {
        std::string out;
        for (int32_t i = buckets_[bucket]; i != -1; i = next_[i]) {
            int32_t length = 0;
            // EntryName hands back a pointer and a length, so the name is copied by length rather
            // than read up to a terminator.
            const char* name = EntryName(i, &length);
            if (!out.empty()) out += ' ';
            out += std::string(name, length) + "#" + std::to_string(i);
        }
        return out;
    }
    int32_t NonEmptyBuckets() const { return non_empty_buckets_; }
};

class VariableHashTest : public ::testing::Test {
   protected:
    Dictionary dictionary_;
    // Shared by the tests that need no special sizes.
    VariableHash table_{&dictionary_, 12, 512, 0};
};

// Inserted indexes run bb=0, a=1, ab=2, AB=3, c=4, _x=5, Ab=6.
TEST_F(VariableHashTest, ChainsOrderedByLengthThenNoCase) {
    ChainProbe probe(&dictionary_, 0);
    for (const char* name : {"bb", "a", "ab", "AB", "c", "_x", "Ab"}) probe.InsertName(name, -1);
    // One-letter names come first, then the two-letter ones; _x sorts before ab because '_' is
    // below the lower-case letters, and ab, AB and Ab compare equal, so they keep their insertion
    // order 2, 3, 6.
    EXPECT_EQ(probe.Chain(0), "a#1 c#4 _x#5 ab#2 AB#3 Ab#6 bb#0");
    EXPECT_EQ(probe.NonEmptyBuckets(), 1);
    // Among equal names the oldest entry, index 2, is the one found.
    EXPECT_EQ(probe.Find(-1, "aB", -1, nullptr), 2);
    EXPECT_EQ(probe.Find(-1, "b", -1, nullptr), -1);
    // Seven inserts into a capacity of 4 take exactly one growth step of kGrowth.
    EXPECT_EQ(probe.Capacity(), 4 + VariableHash::kGrowth);
}

// The chains by the rule that defines them, one insert at a time: a new entry goes before the
// first entry whose name is longer, or as long and greater without regard to case.
class ChainModel {
   public:
    // One vector per bucket, each kept in chain order.
    explicit ChainModel(int32_t buckets) : chains_(size_t(buckets)) {}
    void Insert(int32_t bucket, const std::string& name, int32_t index) {
        auto& chain = chains_[size_t(bucket)];
        auto at = chain.begin();
        while (at != chain.end() && Compare(at->first, name) <= 0) ++at;
        chain.insert(at, {name, index});
    }
    // Returns the first equal entry, which is the oldest insert of that name.
    int32_t Find(int32_t bucket, const std::string& name) const {
        for (const auto& [other, index] : chains_[size_t(bucket)]) {
            if (Compare(other, name) == 0) return index;
        }
        return -1;
    }
    std::string Chain(int32_t bucket) const {
        std::string out;
        for (const auto& [name, index] : chains_[size_t(bucket)]) {
            if (!out.empty()) out += ' ';
            out += name + "#" + std::to_string(index);
        }
        return out;
    }

   private:
    // Shorter names come first; only names of the same length are compared byte by byte without
    // case.
    static int Compare(const std::string& a, const std::string& b) {
        if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
        return CompareNoCase(a.data(), b.data(), int(a.size()));
    }
    std::vector<std::vector<std::pair<std::string, int32_t>>> chains_;
};

// Chains long enough to be indexed (many of them repeat a name in other cases) keep the order
// and the lookups of plain walks, also in a copy of the layout that goes on growing.
TEST_F(VariableHashTest, IndexedChainsKeepTheirOrderAndLookups) {
    // Two bits give four buckets, so 600 names make chains of about 150 entries each.
    constexpr int32_t kBits = 2;
    ChainProbe probe(&dictionary_, kBits);
    ChainModel model(1 << kBits);
    // A fixed seed makes the names, and any failure, repeat on every run.
    std::mt19937 random(24);
    auto name = [&random] {
        // Bytes from 0x80 compare as negative values: before every ASCII byte.
        static const char kLetters[] = "aAbBc_~\xE9";
        // Names are one to three bytes long, drawn from eight letters, so the same name in other
        // cases turns up often.
        std::string text(1 + random() % 3, ' ');
        for (char& c : text) c = kLetters[random() % 8];
        return text;
    };
    auto insert = [&](ChainProbe& table, ChainModel& chains, const std::string& text) {
        // The bucket comes from the table's own Hash, so the model files each name where the table
        // does.
        chains.Insert(table.Hash(text.data(), int32_t(text.size())), text,
                      table.InsertName(text.c_str(), int32_t(text.size())));
    };
    auto expect_same = [&](ChainProbe& table, const ChainModel& chains) {
        for (int32_t bucket = 0; bucket < (1 << kBits); ++bucket) {
            EXPECT_EQ(table.Chain(bucket), chains.Chain(bucket)) << bucket;
        }
        // The probes include "abcd", which is longer than any inserted name, and the empty name,
        // which is never inserted, so both sides must agree on misses too.
        for (const char* text : {"a", "A_", "cba", "CCC", "_",
                                 "\xE9"
                                 "a",
                                 "~\xE9", "abcd", ""}) {
            const int32_t bucket = table.Hash(text, int32_t(std::strlen(text)));
            EXPECT_EQ(table.Find(-1, text, -1, nullptr), chains.Find(bucket, text)) << text;
        }
    };
    for (int i = 0; i < 600; ++i) insert(probe, model, name());
    expect_same(probe, model);

    // The copy starts from the probe's layout and grows on its own; checking the probe again
    // afterwards shows that the copy's inserts leave the original untouched.
    ChainProbe copy(&probe);
    ChainModel copy_model = model;
    for (int i = 0; i < 300; ++i) insert(copy, copy_model, name());
    expect_same(copy, copy_model);
    expect_same(probe, model);

    // Clearing passes over the equal entries without a Variable to the first one with one.
    const int32_t with_value = probe.Insert(-1, "Ab", -1, new Variable("Ab", -1, 5));
    EXPECT_TRUE(probe.ClearValue("aB", -1));
    EXPECT_TRUE(probe.Entry(with_value, false)->IsEmpty());
    // No name of four bytes was ever inserted, so there is nothing to clear.
    EXPECT_FALSE(probe.ClearValue("abcd", -1));
}

TEST_F(VariableHashTest, InsertAndFind) {
    // The same name in another case is a new entry with the next index, not a duplicate rejected.
    EXPECT_EQ(table_.InsertName("Abc", -1), 0);
    EXPECT_EQ(table_.InsertName("abc", -1), 1);
    EXPECT_EQ(table_.Find(-1, "ABC", -1, nullptr), 0);
    VariableHashEntry* entry = nullptr;
    // The length 3 limits the lookup to "abc", which finds the older entry 0; the entry has no
    // Variable because InsertName creates none.
    EXPECT_EQ(table_.Find(-1, "abcd", 3, &entry), 0);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->variable, nullptr);

    int32_t id = dictionary_.Add("count", -1);
    // An entry made from a dictionary id is found both by its text in any case and by the id
    // alone.
    EXPECT_EQ(table_.InsertId(id), 2);
    EXPECT_EQ(table_.Find(-1, "COUNT", -1, nullptr), 2);
    EXPECT_EQ(table_.Find(id, nullptr, 0, nullptr), 2);

    // An id the dictionary does not hold still takes an index and counts in Entries, but lookup by
    // that id misses and the Variable made for it has an empty name.
    EXPECT_EQ(table_.InsertId(9999), 3);
    EXPECT_EQ(table_.Entries(), 4);
    EXPECT_EQ(table_.Find(9999, nullptr, 0, nullptr), -1);
    EXPECT_EQ(table_.Entry(3, true)->Name().Length(), 0);
}

// Past its first steps the table grows by half of itself, so that filling it copies each entry
// a bounded number of times (a fixed step copied the arrays once per 512 inserts).
TEST_F(VariableHashTest, GrowsGeometrically) {
    VariableHash table(&dictionary_, 12, 512, 0);
    std::vector<int32_t> capacities;
    for (int32_t i = 0; i < 5000; ++i) {
        // Indexes are handed out consecutively, so the returned index equals the loop counter.
        ASSERT_EQ(table.InsertName(("g" + std::to_string(i)).c_str(), -1), i);
        if (capacities.empty() || capacities.back() != table.Capacity()) {
            capacities.push_back(table.Capacity());
        }
    }
    // 512 grows to 1024 by a fixed step; then each step multiplies by 1.5: 1536, 2304, 3456, 5184,
    // the last one holding the 5000th insert.
    EXPECT_EQ(capacities, (std::vector<int32_t>{512, 1024, 1536, 2304, 3456, 5184}));
    for (int32_t i = 0; i < 5000; i += 499) {
        EXPECT_EQ(table.Find(-1, ("G" + std::to_string(i)).c_str(), -1, nullptr), i);
    }
}

TEST_F(VariableHashTest, GrowsBy512AndKeepsIndexes) {
    VariableHash small(&dictionary_, 8, 512, 0);
    for (int32_t i = 0; i < 513; ++i) {
        EXPECT_EQ(small.InsertName(("v" + std::to_string(i)).c_str(), -1), i);
    }
    // The 513th insert takes the capacity from 512 to 1024.
    EXPECT_EQ(small.Capacity(), 1024);
    EXPECT_EQ(small.Entries(), 513);
    for (int32_t i = 0; i < 513; i += 64) {
        EXPECT_EQ(small.Find(-1, ("V" + std::to_string(i)).c_str(), -1, nullptr), i);
    }
    EXPECT_EQ(small.Find(-1, "v512", -1, nullptr), 512);
}

TEST_F(VariableHashTest, LookupAndEntry) {
    table_.InsertName("x", -1);
    // Starts from a non-null value that points at itself, so the test sees whether Lookup writes
    // null.
    Variable* out = reinterpret_cast<Variable*>(&out);
    // Found but no Variable yet and no creation asked: true with null.
    EXPECT_TRUE(table_.Lookup(&out, "x", -1, false));
    EXPECT_EQ(out, nullptr);
    // Creation keeps the stored spelling "x", not the query's "X".
    EXPECT_TRUE(table_.Lookup(&out, "X", -1, true));
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out->Name().Text(), "x");
    EXPECT_EQ(table_.Entry(0, false), out);

    Variable* untouched = out;
    // A missing name returns false and leaves the out value as it was.
    EXPECT_FALSE(table_.Lookup(&out, "y", -1, true));
    EXPECT_EQ(out, untouched);
    // Indexes outside the entries yield null even when creation is asked.
    EXPECT_EQ(table_.Entry(-1, true), nullptr);
    EXPECT_EQ(table_.Entry(1, true), nullptr);
}

TEST_F(VariableHashTest, ReplaceSetAndBind) {
    Variable* first = new Variable("v", -1, 1);
    // The table takes over the test's reference, so first is never released here.
    table_.ReplaceVariable(first);  // absent: inserted
    EXPECT_EQ(table_.Entries(), 1);
    Variable* second = new Variable("V", -1, 2);
    // Count 2 after insertion: one for the test, one for the table.
    second->Retain();
    table_.ReplaceVariable(second);  // first is released
    EXPECT_EQ(table_.Entries(), 1);
    EXPECT_EQ(table_.Entry(0, false), second);
    EXPECT_EQ(second->ReferenceCount(), 2);

    table_.SetValue("w", -1, "text", -1);
    Variable* w = nullptr;
    ASSERT_TRUE(table_.Lookup(&w, "w", -1, false));
    EXPECT_EQ(Text(w), "text");
    // The other case finds the same entry and writes into its existing Variable, so w sees the new
    // text.
    table_.SetValue("W", -1, "again", -1);
    EXPECT_EQ(table_.Entries(), 2);
    EXPECT_EQ(Text(w), "again");

    table_.BindReference(0, second);  // already the entry's Variable
    EXPECT_EQ(table_.Entry(0, false), second);
    // Entry 1's Variable is replaced by a reference that keeps the name "w" and reads the target's
    // value 2; the target's count rises from 2 to 3.
    table_.BindReference(1, second);
    Variable* bound = table_.Entry(1, false);
    EXPECT_EQ(bound->Kind(), Variable::kKindReference);
    EXPECT_STREQ(bound->Name().Text(), "w");
    EXPECT_EQ(bound->ValueInteger(), 2);
    EXPECT_EQ(second->ReferenceCount(), 3);
    // Index 7 has no entry: the counts traced below show it adds no reference.
    table_.BindReference(7, second);
    second->Release();

    // The list holds one reference on each entry Variable; the one on the
    // reference also reaches its target.
    VariableList list;
    // After the Release the count is 2; the list's reference on second and the one on the
    // reference that reaches it bring it to 4.
    table_.Dump(&list);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.First(), second);
    EXPECT_EQ(second->ReferenceCount(), 4);
}

TEST_F(VariableHashTest, ClearValuePassesOverEntriesWithoutVariable) {
    table_.InsertName("x", -1);
    // A second entry with the same name carries a Variable, behind entry 0 which has none.
    table_.Insert(-1, "x", -1, new Variable("x", -1, 5));
    // The case-insensitive search skips entry 0 and empties entry 1's value.
    EXPECT_TRUE(table_.ClearValue("X", -1));
    EXPECT_TRUE(table_.Entry(1, false)->IsEmpty());
    EXPECT_EQ(table_.Entry(0, false), nullptr);
    EXPECT_FALSE(table_.ClearValue("y", -1));
}

// One path lookup with its expected return value and outcome.
struct PathCase {
    const char* path;
    bool create;
    bool result;
    const char* found;  // the text of the Variable found, or null for none
};

TEST_F(VariableHashTest, LookupPath) {
    // Builds a as a structure whose member b is an array; element 3 holds a structure with c.
    table_.SetValueByPath("a:b[3]:c", -1, "deep", -1, false);
    table_.SetValueByPath("arr[0]", -1, "zero", -1, false);
    table_.SetValueByPath("arr[12]", -1, "twelve", -1, false);
    table_.InsertName("bare", -1);
    // Whitespace and leading zeros inside brackets are allowed, empty brackets mean index 0, and a
    // digit run ends at whitespace, so "12 7" reads 12; missing names or members succeed with
    // nothing found, while bad index text fails even with creation.
    const PathCase cases[] = {
        {"a:b[3]:c", false, true, "deep"},    {"A:B[ 3 ]:C", false, true, "deep"},
        {"a:b[03]:c", false, true, "deep"},   {"a:b[3]", false, true, "deep"},
        {"a:b[4]:c", false, true, nullptr},   {"a:x", false, true, nullptr},
        {"missing:b", false, true, nullptr},  {"bare", false, true, nullptr},
        {"bare[2]", false, true, nullptr},    {"arr[]", false, true, "zero"},
        {"arr[  ]", false, true, "zero"},     {"arr[12 7]", false, true, "twelve"},
        {"arr[\t12]", false, true, "twelve"}, {"arr[x]", false, false, nullptr},
        {"arr[-1]", false, false, nullptr},   {"arr[2]b", false, false, nullptr},
        {"arr[2", false, false, nullptr},     {"arr[2]]", true, false, nullptr},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.path);
        // The error text stays set between calls, so it is emptied before each case.
        table_.SetError(String("", 0));
        // A non-null start value shows that LookupPath writes null itself, even on failure.
        Variable* out = reinterpret_cast<Variable*>(&table_);
        EXPECT_EQ(table_.LookupPath(&out, c.path, -1, c.create), c.result);
        if (c.found == nullptr) {
            EXPECT_EQ(out, nullptr);
        } else {
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(Text(out), c.found);
        }
        EXPECT_STREQ(table_.Error().Text(), c.result ? "" : "Array index must be positive integer");
    }
}

TEST_F(VariableHashTest, LookupPathWithCreateBuildsTheValue) {
    Variable* out = nullptr;
    // Without creation a missing path is no error, only an empty result.
    EXPECT_TRUE(table_.LookupPath(&out, "a:b[3]:c", -1, false));
    EXPECT_EQ(out, nullptr);
    // Each step is built with the aggregate its next selector needs: a member name makes a
    // structure, an index an array.
    EXPECT_TRUE(table_.LookupPath(&out, "a:b[3]:c", -1, true));
    ASSERT_NE(out, nullptr);
    Variable* a = nullptr;
    ASSERT_TRUE(table_.Lookup(&a, "a", -1, false));
    EXPECT_EQ(a->AggregateType(), Variable::kStructure);
    Variable* b = a->Element(AggregateKey("b", -1), false);
    EXPECT_EQ(b->AggregateType(), Variable::kArray);
    Variable* third = b->Element(AggregateKey(3), false);
    EXPECT_EQ(third->AggregateType(), Variable::kStructure);
    EXPECT_EQ(third->Element(AggregateKey("c", -1), false), out);
    // A scalar on the way becomes what the selector needs.
    a->SetValue("scalar", -1);
    // Creation through an index turns the scalar a into an array.
    EXPECT_TRUE(table_.LookupPath(&out, "a[1]", -1, true));
    EXPECT_EQ(a->AggregateType(), Variable::kArray);
}

TEST_F(VariableHashTest, SetValueByPathAppends) {
    for (const char* text : {"one", "two", "three"}) {
        // With append set, each value goes to the next array index, starting at 1.
        table_.SetValueByPath("list", -1, text, -1, true);
    }
    Variable* list = nullptr;
    ASSERT_TRUE(table_.Lookup(&list, "list", -1, false));
    EXPECT_EQ(Elements(list), "1=one 2=two 3=three");

    table_.SetValue("s", -1, "old", -1);
    // A scalar becomes an array whose element 1 is the old value.
    table_.SetValueByPath("s", -1, "new", -1, true);
    Variable* s = nullptr;
    ASSERT_TRUE(table_.Lookup(&s, "s", -1, false));
    EXPECT_EQ(Elements(s), "1=old 2=new");

    table_.SetValueByPath("st:m1", -1, "x", -1, false);
    table_.SetValueByPath("st:m2", -1, "y", -1, false);
    // The structure had two members; they are dropped and the value lands at index 3.
    table_.SetValueByPath("st", -1, "z", -1, true);
    Variable* st = nullptr;
    ASSERT_TRUE(table_.Lookup(&st, "st", -1, false));
    EXPECT_EQ(Elements(st), "3=z");

    // After the highest index, so an array with gaps keeps every element; none past the last.
    table_.SetValueByPath("gaps[2]", -1, "two", -1, false);
    table_.SetValueByPath("gaps", -1, "three", -1, true);
    table_.SetValueByPath("gaps[2147483647]", -1, "last", -1, false);
    // No index follows 2147483647, so the value is dropped and the array is left as it was.
    table_.SetValueByPath("gaps", -1, "none", -1, true);
    Variable* gaps = nullptr;
    ASSERT_TRUE(table_.Lookup(&gaps, "gaps", -1, false));
    EXPECT_EQ(Elements(gaps), "2=two 3=three 2147483647=last");

    // Without append the whole array becomes a scalar in the same Variable that list still points
    // at.
    table_.SetValueByPath("list", -1, "replaced", -1, false);
    EXPECT_EQ(list->AggregateType(), Variable::kScalar);
    EXPECT_EQ(Text(list), "replaced");
    // The name is made before the selectors are read.
    table_.SetValueByPath("bad[x]", -1, "no", -1, false);
    Variable* bad = nullptr;
    ASSERT_TRUE(table_.Lookup(&bad, "bad", -1, false));
    EXPECT_TRUE(bad->IsEmpty());
}

// The layout copy keeps the names and indexes but no Variables, and shares the source's
// dictionary.
TEST_F(VariableHashTest, CopiesOfTheLayout) {
    table_.Insert(-1, "a", -1, new Variable("a", -1, 1));
    table_.InsertName("b", -1);
    VariableHash layout(&table_);
    EXPECT_EQ(layout.Entries(), 2);
    EXPECT_EQ(layout.Find(-1, "B", -1, nullptr), 1);
    EXPECT_EQ(layout.Entry(0, false), nullptr);
    EXPECT_EQ(layout.GetDictionary(), &dictionary_);

    Dictionary copy(dictionary_);
    // With true the clone holds its own copies of the Variables, equal in value but distinct
    // objects; with false it holds none.
    VariableHash clone(nullptr, &copy, &table_, true);
    Variable* a = clone.Entry(0, false);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, table_.Entry(0, false));
    EXPECT_EQ(a->ValueInteger(), 1);
    EXPECT_EQ(clone.Find(-1, "a", -1, nullptr), 0);
    VariableHash empty(nullptr, &copy, &table_, false);
    EXPECT_EQ(empty.Entry(0, false), nullptr);
}

TEST(UserVariableHash, OwnsItsDictionary) {
    UserVariableHash table;
    // A UserVariableHash builds with 12 bits and a capacity of 512.
    EXPECT_EQ(table.BucketBits(), 12);
    EXPECT_EQ(table.Capacity(), 512);
    table.SetValue("x", -1, "1", -1);
    EXPECT_STREQ(table.Entry(0, false)->Name().Text(), "x");
    EXPECT_EQ(table.Target(), &table);
    EXPECT_EQ(table.ScopeLevel(), 0);
    // At scope level 0 there is no scope to pop.
    EXPECT_FALSE(table.PopScope());
}

struct ScopeCase {
    const char* name;
    int32_t scope;
    const char* rest;
    // The alias is only written for the database scope; the loop checks that the other scopes
    // leave it alone.
    const char* alias;  // checked for the database scope only
};

// Single letters and the full words local, global, system and database, in any case, pick a scope;
// anything else leaves the whole name as the rest with no scope.
TEST(ParseVariableScope, Prefixes) {
    const ScopeCase cases[] = {
        {"G.count", kScopeGlobal, "count", nullptr},
        {"l.x", kScopeLocal, "x", nullptr},
        {"s.x", kScopeSystem, "x", nullptr},
        {"D.x", kScopeDatabase, "x", ""},
        {"q.count", kScopeNone, "q.count", nullptr},
        {"l.", kScopeLocal, "", nullptr},
        {"d.", kScopeDatabase, "", ""},
        {"x.d.name", kScopeDatabase, "name", "x"},
        {"l.d.x", kScopeDatabase, "x", "l"},
        {"g.database.x", kScopeDatabase, "x", "g"},
        {"db.d.count", kScopeDatabase, "count", "db"},
        {"db.DATABASE.count", kScopeDatabase, "count", "db"},
        {"database.x", kScopeNone, "database.x", nullptr},
        {"database.xy", kScopeDatabase, "xy", ""},
        {"local.d.x", kScopeLocal, "d.x", nullptr},
        {"LOCAL.x", kScopeLocal, "x", nullptr},
        {"global.", kScopeGlobal, "", nullptr},
        {"System.a.b", kScopeSystem, "a.b", nullptr},
        {"locals.x", kScopeNone, "locals.x", nullptr},
        {"name", kScopeNone, "name", nullptr},
        {"ab.cd", kScopeNone, "ab.cd", nullptr},
        {"", kScopeNone, "", nullptr},
    };
    for (const ScopeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const char* rest = nullptr;
        int32_t rest_length = -1;
        // Non-null start values show which out parameters the parse writes.
        const char* alias = "unset";
        int32_t alias_length = -1;
        EXPECT_EQ(ParseVariableScope(c.name, -1, &rest, &rest_length, &alias, &alias_length),
                  c.scope);
        EXPECT_EQ(std::string(rest, rest_length), c.rest);
        if (c.scope == kScopeDatabase) {
            EXPECT_EQ(std::string(alias, alias_length), c.alias);
        } else {
            EXPECT_STREQ(alias, "unset");
        }
    }
    // A length of 3 limits the parse to "g.x", and null out pointers are accepted.
    EXPECT_EQ(ParseVariableScope("g.xyz", 3, nullptr, nullptr, nullptr, nullptr), kScopeGlobal);
}

}  // namespace
