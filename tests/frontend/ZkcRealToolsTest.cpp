// End to end with the real zkc1 and zkasm of the build: zkc compiles the bundled example and
// the fixtures through every mode. Skipped while the build has no zkc1 or zkasm.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/Shell.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Each test works in its own scratch directory, with tmp/ as TMPDIR, an empty lib/ as the builtin
// directory, and copies of three bundled examples and one fixture.
class ZkcRealToolsTest : public testing::Test {
   protected:
    void SetUp() override {
        const std::string bin = ZKC_BIN_DIR;
        // GTEST_SKIP in SetUp also skips the test body, so no test runs zkc without both real
        // tools.
        if (!fs::exists(bin + "/zkc1") || !fs::exists(bin + "/zkasm")) {
            GTEST_SKIP() << "zkc1 and zkasm are not built";
        }
        fs::create_directory(dir_ / "tmp");
        fs::create_directory(dir_ / "lib");
        for (const char* name : {"page.zk", "layout.zk", "money.zk"}) {
            fs::copy_file(std::string(EXAMPLES_DIR) + "/" + name, dir_ / name);
        }
        fs::copy_file(std::string(FIXTURES_DIR) + "/symbols.zk", dir_ / "symbols.zk");
    }

    // Runs zkc in the scratch directory with the build's tools first on PATH and an empty
    // builtin directory; standard error goes to `err`.
    int Run(const std::vector<std::string>& arguments, std::string& err) {
        // The build directory comes first on PATH, so its zkc1 and zkasm are found before any
        // installed ones.
        std::string command = "cd " + ShellQuote(dir_.Path()) + " && env PATH=" +
                              ShellQuote(std::string(ZKC_BIN_DIR) + ":/usr/bin:/bin") +
                              " TMPDIR=" + ShellQuote(dir_ / "tmp") + " " +
                              ShellQuote(std::string(ZKC_BIN_DIR) + "/zkc") + " -B lib";
        for (const std::string& a : arguments) command += " " + ShellQuote(a);
        // Standard output is left alone. The command's own status is echo's, so the check below
        // only shows the files were written; zkc's exit code is read back from exit.
        command += " 2>" + ShellQuote(dir_ / "err") + "; echo $? >" + ShellQuote(dir_ / "exit");
        EXPECT_EQ(0, std::system(command.c_str()));
        err = TempDir::Read(dir_ / "err");
        // Every run, passing or failing, must leave tmp/ empty.
        EXPECT_TRUE(fs::is_empty(dir_ / "tmp")) << "temporary files left behind";
        return std::atoi(TempDir::Read(dir_ / "exit").c_str());
    }

    bool NonEmpty(const std::string& name) {
        // The exists check comes first because file_size throws for a missing file.
        return fs::exists(dir_ / name) && fs::file_size(dir_ / name) > 0;
    }

    TempDir dir_;
};

TEST_F(ZkcRealToolsTest, CompilesTheExampleInEveryMode) {
    std::string err;
    // Each of the three modes has its own output suffix: .zkc by default, .zka with -c, .h with
    // -d.
    EXPECT_EQ(0, Run({"page.zk"}, err));
    EXPECT_EQ("", err);
    EXPECT_TRUE(NonEmpty("page.zkc"));
    EXPECT_EQ(0, Run({"-c", "page.zk"}, err));
    EXPECT_EQ("", err);
    EXPECT_TRUE(NonEmpty("page.zka"));
    EXPECT_EQ(0, Run({"-d", "page.zk"}, err));
    EXPECT_EQ("", err);
    EXPECT_TRUE(NonEmpty("page.h"));
}

TEST_F(ZkcRealToolsTest, CompilesFixturesWithOptions) {
    std::string err;
    EXPECT_EQ(0, Run({"-D", "DEBUG", "-f", "-o", "debug.zkc", "symbols.zk"}, err));
    EXPECT_EQ("", err);
    EXPECT_EQ(0, Run({"symbols.zk", "page.zk"}, err));
    EXPECT_EQ("", err);
    EXPECT_TRUE(NonEmpty("debug.zkc"));
    EXPECT_TRUE(NonEmpty("symbols.zkc"));
    EXPECT_TRUE(NonEmpty("page.zkc"));
}

TEST_F(ZkcRealToolsTest, CompilerErrorsEndTheRunWithoutOutput) {
    dir_.Write("broken.zk", "<ZkIF EXPR = \"{ 1 }\">never closed\n");
    std::string err;
    // The unclosed ZkIF fails at the first source, so page.zk after it is never compiled either.
    EXPECT_EQ(1, Run({"broken.zk", "page.zk"}, err));
    // Only that the compiler spoke is checked, not its text.
    EXPECT_NE("", err);
    EXPECT_FALSE(fs::exists(dir_ / "broken.zkc"));
    EXPECT_FALSE(fs::exists(dir_ / "page.zkc"));
}

}  // namespace
