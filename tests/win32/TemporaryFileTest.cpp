// Temporary files: the first free prefix.<hex counter>, in the three forms.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "core/File.h"
#include "core/win32/Win32FileManager.h"
#include "tests/support/TempDir.h"
#include "tests/win32/TestApplication.h"

namespace {

namespace fs = std::filesystem;

// Tests start with no configured directories; those that use a location configure their own.
class TemporaryFile : public testing::Test {
   protected:
    // Makes a temporary file through `make` and returns its name ("!" + error on failure).
    template <class Make>
    std::string Made(Make make) {
        // Starts null so a failed make can be checked to leave no name behind.
        char* name = nullptr;
        std::unique_ptr<File> file(make(&name));
        if (file == nullptr) {
            EXPECT_EQ(nullptr, name);
            return std::string("!") + manager_.Error().Text();
        }
        // The name is copied before the caller-owned buffer is released with delete[].
        std::string result = name;
        delete[] name;
        return result;
    }

    TempDir dir_;
    TestApplication application_;
    Win32FileManager manager_{&application_};
};

// Traced: .0 and .1 are made first. Files .2 to .9 then fill the next slots, so the counter goes
// on in hex to .a. After .0 is removed it is found again, and the next free name is .b.
TEST_F(TemporaryFile, TakesTheFirstFreeCounter) {
    std::string prefix = dir_ / "zka";
    auto make = [&](char** name) { return manager_.MakeTemporary(prefix.c_str(), name, 0x03); };
    EXPECT_EQ(prefix + ".0", Made(make));
    EXPECT_EQ(prefix + ".1", Made(make));
    for (int i = 2; i <= 9; i++) dir_.Write("zka." + std::to_string(i), "");
    EXPECT_EQ(prefix + ".a", Made(make));
    fs::remove(prefix + ".0");
    EXPECT_EQ(prefix + ".0", Made(make));  // each search starts at 0
    EXPECT_EQ(prefix + ".b", Made(make));
}

TEST_F(TemporaryFile, PrivateFilesAreTheOwnersAlone) {
    // Other files get what the umask leaves, as a file written by the library does.
    dir_.Write("plain", "");
    const fs::perms group_and_others = fs::perms::group_all | fs::perms::others_all;
    // Only group and other bits are compared here; the owner bits are checked on their own below.
    const fs::perms plain = fs::status(dir_ / "plain").permissions() & group_and_others;
    for (int mode : {0x03, 0x03 | FileManager::kOpenPrivate}) {
        std::string name = Made(
            [&](char** made) { return manager_.MakeTemporary((dir_ / "p").c_str(), made, mode); });
        const fs::perms perms = fs::status(name).permissions();
        const bool is_private = (mode & FileManager::kOpenPrivate) != 0;
        // Owner bits are exactly read and write in both modes; only the group and other bits
        // depend on kOpenPrivate.
        EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write, perms & fs::perms::owner_all);
        EXPECT_EQ(is_private ? fs::perms::none : plain, perms & group_and_others) << name;
    }
    // Open with create and kOpenPrivate follows the same rule: no group or other bits.
    std::unique_ptr<File> file(manager_.Open(
        (dir_ / "opened").c_str(),
        FileManager::kOpenWrite | FileManager::kOpenCreate | FileManager::kOpenPrivate));
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(fs::perms::none, fs::status(dir_ / "opened").permissions() & group_and_others);
}

TEST_F(TemporaryFile, FileIsOpenAndRegistered) {
    char* name = nullptr;
    std::unique_ptr<File> file(manager_.MakeTemporary((dir_ / "t").c_str(), &name, 0x03));
    ASSERT_NE(nullptr, file);
    // The open temporary file counts as one active file of the manager.
    EXPECT_EQ(1, manager_.ActiveCount());
    EXPECT_EQ(4, file->Write("data", 4));
    file.reset();
    EXPECT_EQ("data", TempDir::Read(name));  // closing does not remove it
    delete[] name;
    // With mode 0x43 instead of 0x03, the file is expected not to be counted as active.
    std::unique_ptr<File> unmanaged(manager_.MakeTemporary((dir_ / "t").c_str(), &name, 0x43));
    ASSERT_NE(nullptr, unmanaged);
    EXPECT_EQ(0, manager_.ActiveCount());
    delete[] name;
}

TEST_F(TemporaryFile, MissingDirectoryFailsAtOnce) {
    std::string prefix = dir_ / "missing/zka";
    // A prefix in a missing directory fails with the system's error text.
    EXPECT_EQ("!No such file or directory", Made([&](char** name) {
                  return manager_.MakeTemporary(prefix.c_str(), name, 0x03);
              }));
}

TEST_F(TemporaryFile, RelativeFormNamesTheFileAsTheCallerDid) {
    fs::create_directory(dir_ / "data");
    fs::create_directory(dir_ / "tmp");
    ASSERT_TRUE(manager_.SetDataDirectory((dir_ / "data").c_str()));
    ASSERT_TRUE(manager_.SetTemporaryDirectory((dir_ / "tmp").c_str()));
    char* name = nullptr;
    std::unique_ptr<File> file(manager_.MakeTemporary(2, "up", &name, 0x03));
    ASSERT_NE(nullptr, file);
    // The name handed back keeps the caller's relative form, while Path() gives the full path
    // under tmp.
    EXPECT_STREQ("up.0", name);
    EXPECT_STREQ((dir_ / "tmp/up.0").c_str(), file->Path());
    EXPECT_TRUE(TempDir::Exists(dir_ / "tmp/up.0"));
    delete[] name;
    EXPECT_EQ("!The specified path references a path outside the configured temporary directory",
              Made([&](char** out) { return manager_.MakeTemporary(2, "../up", out, 0x03); }));
    // A prefix naming the directory itself would put the file beside it, outside.
    for (const char* prefix : {"", ".", "sub/..", "../tmp"}) {
        EXPECT_EQ("!Invalid temporary filename prefix",
                  Made([&](char** out) { return manager_.MakeTemporary(2, prefix, out, 0x03); }))
            << prefix;
    }
    // Confirms that no refused call made tmp.0 beside the temporary directory.
    EXPECT_FALSE(TempDir::Exists(dir_ / "tmp.0"));
}

// A prefix that ends in a directory makes a file beside that directory; the name handed back
// must be that file's, so that the caller can rename or delete it.
TEST_F(TemporaryFile, RelativePrefixEndingInADirectoryNamesTheFileMade) {
    // The whole test directory is the data directory, so the names handed back are relative to it.
    ASSERT_TRUE(manager_.SetDataDirectory(dir_.Path().c_str()));
    fs::create_directories(dir_ / "a/sub");
    fs::create_directory(dir_ / "sub");
    const struct {
        const char* prefix;
        const char* name;
    } cases[] = {
        {"sub/", "sub.0"},  {"sub//", "sub.0"},  {"./sub\\", "sub.0"},
        {"sub/.", "sub.0"}, {"a/sub/..", "a.0"}, {"a/sub/", "a/sub.0"},
    };
    // Every case expects counter .0 because each file is deleted by its returned name before the
    // next case. If a returned name were wrong, Delete would fail and later counters would climb.
    for (const auto& c : cases) {
        std::string name =
            Made([&](char** out) { return manager_.MakeTemporary(0, c.prefix, out, 0x03); });
        EXPECT_EQ(c.name, name) << c.prefix;
        EXPECT_TRUE(manager_.Delete(0, name.c_str()))
            << c.prefix << ": " << manager_.Error().Text();
    }
    // Nothing is left beside the directories.
    auto names = [](const std::string& directory) {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(directory)) {
            found.insert(entry.path().filename());
        }
        return found;
    };
    // Only the original directories remain, so each file made was the one deleted.
    EXPECT_EQ(std::set<std::string>({"a", "sub"}), names(dir_.Path()));
    EXPECT_EQ(std::set<std::string>({"sub"}), names(dir_ / "a"));
}

// Directory and prefix are given apart. An empty or "." directory gives a bare name, and "work"
// and "work/" both join with a single "/". A prefix holding a separator is refused.
TEST_F(TemporaryFile, DirectoryAndPrefixForm) {
    ASSERT_TRUE(manager_.SetDataDirectory(dir_.Path().c_str()));
    fs::create_directory(dir_ / "work");
    struct Case {
        const char* directory;
        const char* prefix;
        const char* expected;
    } cases[] = {
        {".", "zka", "zka.0"},
        {"", "zkb", "zkb.0"},
        {"work/", "zka", "work/zka.0"},
        {"work", "zka", "work/zka.1"},
        {"work\\", "zkc", "work\\zkc.0"},
        {"work", "a/b", "!Invalid temporary filename prefix"},
        {"work", "a\\b", "!Invalid temporary filename prefix"},
    };
    // The second "work" case gets zka.1 because zka.0 from the "work/" case is kept. "work\\"
    // keeps the caller's backslash in the name, while the file is found at work/zkc.0 below.
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, Made([&](char** name) {
                      return manager_.MakeTemporary(0, c.directory, c.prefix, name, 0x03);
                  }))
            << c.directory << " " << c.prefix;
    }
    EXPECT_TRUE(TempDir::Exists(dir_ / "work/zkc.0"));
}

}  // namespace
