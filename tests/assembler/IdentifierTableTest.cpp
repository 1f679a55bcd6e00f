// IdentifierTable against a std::map model: exact byte comparison, first insert wins,
// growth, and Reset keeping a small table's memory.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "assembler/IdentifierTable.h"

namespace {

TEST(IdentifierTable, MatchesAMapModel) {
    std::mt19937 random(3);
    IdentifierTable table;
    for (int round = 0; round < 3; ++round) {
        std::map<std::string, int32_t> model;
        // Names from a small alphabet, so that many share hashes' low bits and prefixes;
        // case and the empty name count as distinct names.
        // Enough names for the table to keep its cache of lately found slots.
        for (int i = 0; i < 40000; ++i) {
            // Short names, and long ones that share their first eight bytes.
            std::string name(size_t(random() % 6), 'a');
            for (char& c : name) c = "aAb_"[random() % 4];
            if (i % 3 == 0) name = "prefix__" + name + std::string(size_t(random() % 3), 'z');
            if (i % 3 == 1) name = "s_" + std::to_string(random() % 30000);
            const bool inserted = table.Insert(name.data(), int32_t(name.size()), i);
            EXPECT_EQ(inserted, model.emplace(name, i).second) << name;
        }
        EXPECT_EQ(table.Count(), int32_t(model.size()));
        for (int pass = 0; pass < 2; ++pass) {  // the second finds them in the cache
            for (const auto& [name, value] : model) {
                const int32_t* found = table.Find(name.data(), int32_t(name.size()));
                ASSERT_NE(found, nullptr) << name;
                EXPECT_EQ(*found, value) << name;
            }
        }
        EXPECT_EQ(table.Find("c", 1), nullptr);
        EXPECT_EQ(table.Find("aaaaaaa", 7), nullptr);
        if (round == 0) {
            table.Reset();
        } else {
            table.Clear();
        }
        EXPECT_EQ(table.Count(), 0);
        EXPECT_EQ(table.Find("a", 1), nullptr);
        EXPECT_EQ(table.Find("", 0), nullptr);
    }
}

}  // namespace
