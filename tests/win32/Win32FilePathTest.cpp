// The path object: splitting, normalisation, names and parents.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/win32/Win32FilePath.h"

namespace {

// Copies a block that a path method hands over into a string and frees it with delete[], so each
// check below leaves no allocation behind; the caller gives up |text|.
std::string Take(char* text) {
    std::string result = text;
    delete[] text;
    return result;
}

// Each row gives the input, whether it is rooted, its component count, the normalised text, the
// final name and the parent. For example, "a/../../b" has 4 components; the first ".." cancels "a"
// and the second has nothing to cancel, so it stays, giving "../b" with name "b" and parent "..".
// Under a root, ".." stops at "/".
TEST(Win32FilePath, SplitsNormalisesAndNames) {
    struct Case {
        const char* text;
        bool rooted;
        int components;
        const char* normalised;
        const char* name;
        const char* parent;
    } cases[] = {
        {"a/b/c", false, 3, "a/b/c", "c", "a/b"},
        {"a\\b//c\\\\", false, 3, "a/b/c", "c", "a/b"},
        {"/a/b", true, 3, "/a/b", "b", "/a"},
        {"//a", true, 2, "/a", "a", "/"},
        {"/", true, 1, "/", ".", "/"},
        {"/..", true, 2, "/", ".", "/"},
        {"/a/../..", true, 4, "/", ".", "/"},
        {"a/..", false, 2, ".", ".", "."},
        {"../..", false, 2, "../..", ".", "../.."},
        {"a/../../b", false, 4, "../b", "b", ".."},
        {"./.x/...", false, 3, ".x/...", "...", ".x"},
        {"x", false, 1, "x", "x", "."},
        {"", false, 1, ".", ".", "."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Win32FilePath path(c.text);
        EXPECT_EQ(c.rooted, path.IsRooted());
        EXPECT_EQ(c.components, path.ComponentCount());
        int length = 0;
        int size = 0;
        EXPECT_EQ(c.normalised, Take(path.NormalisedText(&length, &size)));
        // The length out-parameter must match the text's byte count.
        EXPECT_EQ(static_cast<int>(std::strlen(c.normalised)), length);
        int name_length = 0;
        const char* name = path.Name(&name_length);
        // The name is read through its pointer and length only, so no terminator after it is
        // relied on.
        EXPECT_EQ(c.name, std::string(name, static_cast<size_t>(name_length)));
        EXPECT_EQ(c.parent, Take(path.Parent(&length)));
        // Normalising in place must give the same text that NormalisedText returned as a copy.
        path.Normalise();
        EXPECT_STREQ(c.normalised, path.Text());
    }
}

TEST(Win32FilePath, ConstructorsAndHandOver) {
    Win32FilePath joined("/srv/data", "a\\b");
    int length = 0;
    EXPECT_EQ("/srv/data/a/b", Take(joined.FullText(&length)));
    // "/srv/data/a/b" counts as five components: the root and four names. The backslash in the
    // second part became a separator.
    EXPECT_EQ(5, joined.NormalisedCount());
    char* block = new char[8];
    std::strcpy(block, "x/./y");
    Win32FilePath adopted(block, false);  // takes the block over
    // The same pointer comes back, so the block was taken over, not copied; the test never frees
    // it.
    EXPECT_EQ(block, adopted.Text());
    Win32FilePath copied(adopted);  // from the normalised text
    EXPECT_STREQ("x/y", copied.Text());
    // Release hands the text and its length to the caller, who frees it with delete[]; the path is
    // left with empty text.
    char* released = copied.Release(&length);
    EXPECT_STREQ("x/y", released);
    EXPECT_EQ(3, length);
    delete[] released;
    EXPECT_STREQ("", copied.Text());
}

TEST(Win32FilePath, SameHeadComparesComponentsExactly) {
    Win32FilePath a("/srv/data/x");
    Win32FilePath b("/srv/data/y");
    Win32FilePath c("/srv/DATA/y");
    Win32FilePath d("/srv/data");
    // The second argument changes the outcome for the same pair: 1 accepts a and b, 0 does not.
    EXPECT_TRUE(a.SameHead(b, 1));
    EXPECT_FALSE(a.SameHead(b, 0));
    // Components are compared byte for byte, so "data" and "DATA" differ.
    EXPECT_FALSE(a.SameHead(c, 1));
    EXPECT_FALSE(a.SameHead(d, 1));  // different counts
}

}  // namespace
