// The sources by name: found by name before and after they are put in order, and visited in
// the byte order of their names, bytes above 0x7F after the ASCII ones, a name before every
// longer name it begins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tools/CodeCoverageFile.h"
#include "tools/CoverageTrees.h"

namespace {

CodeCoverageFile* Source(const std::string& name) {
    String text(name.c_str(), static_cast<int>(name.size()));
    return new CodeCoverageFile(nullptr, text, text, nullptr);
}

TEST(CoverageFileSet, VisitsInByteOrderAndFindsEveryName) {
    std::vector<std::string> names = {"abcdefgh",
                                      "abcdefghi",
                                      "abcdefgg",
                                      "abcdefgh\x80",
                                      "abcdefghZ",
                                      "abc",
                                      "abcd",
                                      "ab",
                                      "a",
                                      "\xff",
                                      "\x80z",
                                      "Z.zk",
                                      "s000001.zk",
                                      "s000001.zj",
                                      "s0000010.zk",
                                      "templates/a/b/index.zk",
                                      "templates/a/b/index.zj",
                                      "templates/a/c",
                                      "templates/",
                                      "t"};
    CodeCoverageFileSet set;
    for (const std::string& name : names) {
        ASSERT_EQ(nullptr, set.Find(name.c_str()));
        set.Insert(Source(name));
    }
    const auto byte_order = [](const std::string& a, const std::string& b) {
        return std::strcmp(a.c_str(), b.c_str()) < 0;
    };
    for (int round = 0; round < 2; ++round) {
        std::vector<std::string> expected = names;
        std::sort(expected.begin(), expected.end(), byte_order);
        std::vector<std::string> visited;
        set.ForEach([&](CodeCoverageFile* source) { visited.push_back(source->Name().Text()); });
        EXPECT_EQ(expected, visited);
        for (const std::string& name : names) {
            CodeCoverageFile* found = set.Find(name.c_str());
            ASSERT_NE(nullptr, found) << name;
            EXPECT_EQ(name, found->Name().Text());
        }
        EXPECT_EQ(nullptr, set.Find("abcdefgf"));
        // A source added after the first visit takes its place at the next.
        if (round == 0) {
            set.Insert(Source("abcdefgh0"));
            names.push_back("abcdefgh0");
        }
    }
    // Taking them visits them in the same order and leaves the set empty.
    std::vector<std::string> taken;
    set.TakeEach([&](CodeCoverageFile* source) { taken.push_back(source->Name().Text()); });
    std::sort(names.begin(), names.end(), byte_order);
    EXPECT_EQ(names, taken);
    EXPECT_EQ(0, set.Count());
    EXPECT_EQ(nullptr, set.Find("abc"));
}

}  // namespace
