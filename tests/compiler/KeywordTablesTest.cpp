// The three keyword tables find every name in any case and nothing else.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "compiler/AttributeLookup.h"
#include "compiler/OperatorLookup.h"
#include "compiler/TagLookup.h"

namespace {

// Only ASCII a-z are raised, by subtracting 32 ('a' is 97, 'A' is 65). Other bytes pass through
// unchanged, so case folding is tested only for plain letters.
std::string Upper(const char* name) {
    std::string upper = name;
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    return upper;
}

// Each row must come back as the very same row pointer, not an equal copy. This holds whether the
// name is given NUL-terminated with length -1, with its stored length, or uppercased.
template <typename Lookup, typename Row>
void ExpectEveryRowFound(const Lookup& lookup, const Row* rows, int count) {
    for (int i = 0; i < count; i++) {
        const Row& row = rows[i];
        EXPECT_EQ(lookup.Lookup(row.name, -1), &row) << row.name;
        EXPECT_EQ(lookup.Lookup(row.name, row.length), &row) << row.name;
        EXPECT_EQ(lookup.Lookup(Upper(row.name).c_str(), -1), &row) << row.name;
    }
}

// Names near the real ones: a letter more or less, a blank, other words.
template <typename Lookup, typename Row>
void ExpectNearMissesRejected(const Lookup& lookup, const Row* rows, int count) {
    // Real names go into a set first, so a variant that is itself another row, such as name + "s",
    // is not expected to miss.
    std::set<std::string> names;
    for (int i = 0; i < count; i++) names.insert(rows[i].name);
    for (int i = 0; i < count; i++) {
        std::string name = rows[i].name;
        std::string variants[] = {name + "x", name + " ", name.substr(0, name.size() - 1),
                                  "x" + name, name + "s"};
        for (const std::string& variant : variants) {
            // A one-letter name loses its only letter in the truncated variant, and that empty
            // result is skipped.
            if (variant.empty() || names.count(variant) != 0) continue;
            // The explicit length keeps the trailing blank of name + " " inside the key, so
            // padding must not be trimmed by the lookup.
            EXPECT_EQ(lookup.Lookup(variant.c_str(), static_cast<int>(variant.size())), nullptr)
                << variant;
        }
    }
}

TEST(KeywordTables, TagsFoundInAnyCaseAndNothingElse) {
    TagLookup lookup;
    ExpectEveryRowFound(lookup, kTagRows, kTagRowCount);
    ExpectNearMissesRejected(lookup, kTagRows, kTagRowCount);
    // Ids go into a set because two rows may share one, as the aliases checked below do. 76
    // distinct ids topped by 75 means 0 through 75 each appear, provided none is negative.
    std::set<int> ids;
    for (const KeywordRow& row : kTagRows) ids.insert(row.id);
    EXPECT_EQ(ids.size(), 76u);
    EXPECT_EQ(*ids.rbegin(), 75);
    // ASSERT stops the test here on a miss, so the next line never dereferences null.
    ASSERT_NE(lookup.Lookup("ZKIF", -1), nullptr);
    EXPECT_EQ(lookup.Lookup("ZKIF", -1)->id, 0);
    EXPECT_EQ(lookup.Lookup("zkif ", 5), nullptr);
    EXPECT_EQ(lookup.Lookup("zkfunctionreturn", -1)->id, lookup.Lookup("ZkFuncReturn", -1)->id);
    EXPECT_EQ(lookup.Lookup("zkasync", -1)->id, 75);
    // Names that hash alike are told apart by the final comparison.
    EXPECT_EQ(lookup.Lookup("zkreindex", -1)->id, 41);
    EXPECT_EQ(lookup.Lookup("zkdimension", -1)->id, 50);
    // Tag names stay below 19 characters; longer ones are never looked up.
    EXPECT_EQ(lookup.Lookup("zkcommercecontinue", -1)->id, 67);
    // zkcommercecontinue has 18 characters and is found; one more letter makes 19 and must miss.
    EXPECT_EQ(lookup.Lookup("zkcommercecontinuex", -1), nullptr);
}

// Pins the first, second and kind columns of three tag rows as literal numbers, so edits to those
// columns for these tags show up here.
TEST(KeywordTables, TagCountsOfAttributes) {
    TagLookup lookup;
    const KeywordRow* call = lookup.Lookup("zkcall", -1);
    EXPECT_EQ(call->first, 2);
    EXPECT_EQ(call->second, 18);
    const KeywordRow* comment = lookup.Lookup("zkcomment", -1);
    EXPECT_EQ(comment->first, -1);
    EXPECT_EQ(comment->kind, 0);
    const KeywordRow* otherwise = lookup.Lookup("zkelse", -1);
    EXPECT_EQ(otherwise->kind, 2);
    EXPECT_EQ(otherwise->first + otherwise->second, 0);
}

TEST(KeywordTables, AttributesFoundInAnyCaseAndNothingElse) {
    AttributeLookup lookup;
    ExpectEveryRowFound(lookup, kAttributeRows, kAttributeRowCount);
    ExpectNearMissesRejected(lookup, kAttributeRows, kAttributeRowCount);
    std::set<int> ids;
    for (const KeywordRow& row : kAttributeRows) ids.insert(row.id);
    // The ids here are not contiguous: there are 64 distinct values and 30 is absent.
    EXPECT_EQ(ids.size(), 64u);
    EXPECT_EQ(ids.count(30), 0u);
    EXPECT_EQ(lookup.Lookup("USERNAME", -1)->id, 22);
    // errormessage_prefix has 19 characters, so attribute names run one longer than tag names.
    // With an extra letter it has 20 and must miss.
    EXPECT_EQ(lookup.Lookup("errormessage_prefix", -1)->id, 31);
    EXPECT_EQ(lookup.Lookup("errormessage_prefixx", -1), nullptr);
}

TEST(KeywordTables, OperatorsFoundInAnyCaseAndNothingElse) {
    OperatorLookup lookup;
    ExpectEveryRowFound(lookup, kOperatorRows, kOperatorRowCount);
    ExpectNearMissesRejected(lookup, kOperatorRows, kOperatorRowCount);
    const OperatorRow* eq = lookup.Lookup("EQ", -1);
    ASSERT_NE(eq, nullptr);
    EXPECT_EQ(eq->id, 4);
    EXPECT_EQ(eq->precedence, 3);
    EXPECT_EQ(eq->operand_class, 3);
    // Symbol operators are looked up with explicit lengths, just like word operators.
    EXPECT_EQ(lookup.Lookup("-", 1)->id, 6);
    EXPECT_EQ(lookup.Lookup("++", 2)->id, 29);
    EXPECT_EQ(lookup.Lookup("bitxorx", -1), nullptr);
    // The empty string, a lone "<" or "=", near spellings of word operators and a dotted variable
    // path must all miss.
    for (const char* word : {"", "<", "=", "plus", "x", "andd", "l.a"}) {
        EXPECT_EQ(lookup.Lookup(word, -1), nullptr) << word;
    }
}

}  // namespace
