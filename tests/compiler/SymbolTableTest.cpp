// SymbolTable against a std::map model, with and without case, across growth,
// room made ahead, long names and Clear.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "compiler/SymbolTable.h"

namespace {

std::string Lowered(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return text;
}

TEST(SymbolTable, MatchesAMapModel) {
    std::mt19937 random(9);
    for (bool ignore_case : {false, true}) {
        SymbolTable table(ignore_case);
        for (int round = 0; round < 3; ++round) {
            std::map<std::string, int> model;
            // Room made before the names come, and again with names in the table.
            if (round == 1) table.Reserve(3000);
            for (int i = 0; i < 4000; ++i) {
                if (round == 2 && i == 2000) table.Reserve(20000);
                // Short names from a small alphabet meet each other often; now and
                // then a name longer than any block of names.
                std::string name(static_cast<size_t>(random() % 7), 'a');
                for (char& c : name) c = "aAbZ_\xC4"[random() % 6];
                if (i % 1000 == 999) name.assign(70000 + i, 'x');
                const std::string key = ignore_case ? Lowered(name) : name;
                const int before = table.Count();
                table.Add(name.data(), static_cast<int>(name.size()), i);
                const bool added = model.emplace(key, i).second;
                EXPECT_EQ(table.Count(), before + (added ? 1 : 0));
            }
            for (const auto& [key, id] : model) {
                EXPECT_EQ(table.Find(key.data(), static_cast<int>(key.size())), id);
                std::string upper = key;
                for (char& c : upper) {
                    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
                }
                const bool has_letters = upper != key;
                EXPECT_EQ(
                    table.Find(upper.data(), static_cast<int>(upper.size())),
                    ignore_case || !has_letters ? id : (model.count(upper) ? model.at(upper) : -1));
            }
            EXPECT_EQ(table.Find("q", 1), -1);
            table.Clear();
            EXPECT_EQ(table.Count(), 0);
            EXPECT_EQ(table.Find("a", 1), -1);
            EXPECT_EQ(table.Find("", 0), -1);
        }
    }
}

}  // namespace
