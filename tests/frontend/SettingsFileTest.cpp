// SettingsFile: the "Key=Value" lines that stand in for the registry's string values.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frontend/SettingsFile.h"
#include "tests/support/TempDir.h"

namespace {

// The table pins down the rules of FindValue: the key must match whole and with the same case,
// blanks around key and value are trimmed (a trailing \r too), lines opening with # or ; are
// skipped, the first matching line wins, and the value is everything after the first '=', so "a=b"
// survives intact.
TEST(SettingsFile, FindValueTable) {
    struct Case {
        const char* text;
        bool found;
        const char* value;
    } cases[] = {
        {"Builtin Directory=/opt/zirk/lib\n", true, "/opt/zirk/lib"},
        {"Builtin Directory=/opt/zirk/lib", true, "/opt/zirk/lib"},
        {"  Builtin Directory  =  /opt/my lib  \r\n", true, "/opt/my lib"},
        {"# Builtin Directory=/commented\nBuiltin Directory=/real\n", true, "/real"},
        {"; Builtin Directory=/commented\n", false, ""},
        {"Other=1\nBuiltin Directory=/second\nBuiltin Directory=/third\n", true, "/second"},
        {"builtin directory=/wrong case\n", false, ""},
        {"Builtin Directory\n", false, ""},
        {"Builtin Directory=\n", true, ""},
        {"Builtin Directory=a=b\n", true, "a=b"},
        {"Builtin DirectoryX=/no\n", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        // Starting from "stale" shows that FindValue always rewrites the value: every case that is
        // not found expects "", so a miss clears it rather than leaving the old text.
        String value("stale");
        bool found = SettingsFile::FindValue(c.text, static_cast<int>(std::strlen(c.text)),
                                             "Builtin Directory", value);
        EXPECT_EQ(c.found, found) << c.text;
        EXPECT_STREQ(c.value, value.Text()) << c.text;
    }
}

TEST(SettingsFile, ReadValueFromFileAndMissingFile) {
    TempDir dir;
    std::string path = dir.Write("zkc.conf", "# zkc\nBuiltin Directory=/usr/lib/zirk\n");
    String value;
    EXPECT_TRUE(SettingsFile::ReadValue(path.c_str(), "Builtin Directory", value));
    EXPECT_STREQ("/usr/lib/zirk", value.Text());
    // A file that cannot be opened gives false and empties the value, as the length check after it
    // shows; a directory given as the path also gives false.
    EXPECT_FALSE(
        SettingsFile::ReadValue((dir / "absent.conf").c_str(), "Builtin Directory", value));
    EXPECT_EQ(0, value.Length());
    EXPECT_FALSE(SettingsFile::ReadValue(dir.Path().c_str(), "Builtin Directory", value));
}

}  // namespace
