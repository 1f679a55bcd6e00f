// The absolute operations on single paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "core/File.h"
#include "core/win32/Win32FileManager.h"
#include "tests/support/TempDir.h"
#include "tests/win32/TestApplication.h"

namespace {

namespace fs = std::filesystem;

// Only absolute-path forms are tested, so no directory is configured; each test gets a fresh
// temporary directory.
class Win32FileManagerPaths : public testing::Test {
   protected:
    TempDir dir_;
    TestApplication application_;
    Win32FileManager manager_{&application_};
};

TEST_F(Win32FileManagerPaths, Exists) {
    dir_.Write("file", "x");
    struct Case {
        std::string path;
        bool exists;
    } cases[] =
        {
            {dir_ / "file", true},        {dir_.Path(), true},
            {dir_ / "missing", false},    {dir_ / "missing/below", false},
            {dir_ / "file/below", false},  // a file where a directory should be
        };
    for (const Case& c : cases) {
        // Starts opposite to the expectation, so a call that never writes the flag fails the
        // check.
        bool exists = !c.exists;
        // Exists succeeds for a missing path, including one below a regular file, and reports
        // absence through the flag.
        EXPECT_TRUE(manager_.Exists(c.path.c_str(), exists)) << c.path;
        EXPECT_EQ(c.exists, exists) << c.path;
    }
    std::string long_name(5000, 'a');
    bool exists = false;
    // A 5000-byte name makes the call itself fail, with the system's "File name too long" text.
    EXPECT_FALSE(manager_.Exists((dir_ / long_name).c_str(), exists));
    EXPECT_STREQ("File name too long", manager_.Error().Text());
}

TEST_F(Win32FileManagerPaths, ModeAndChangeMode) {
    std::string file = dir_.Write("file", "x");
    std::int32_t mode = 0;
    EXPECT_TRUE(manager_.Mode(dir_.Path().c_str(), mode));
    EXPECT_EQ(04777, mode);
    EXPECT_TRUE(manager_.Mode(file.c_str(), mode));
    EXPECT_EQ(0666, mode);
    // The reported mode is not always the one set: 0444 reads back as 0444, but 0644 reads back as
    // 0666.
    EXPECT_TRUE(manager_.ChangeMode(file.c_str(), 0444));
    EXPECT_TRUE(manager_.Mode(file.c_str(), mode));
    EXPECT_EQ(0444, mode);
    EXPECT_TRUE(manager_.ChangeMode(file.c_str(), 0644));
    EXPECT_TRUE(manager_.Mode(file.c_str(), mode));
    EXPECT_EQ(0666, mode);
    std::string sub = dir_ / "sub";
    fs::create_directory(sub);
    EXPECT_TRUE(manager_.ChangeMode(sub.c_str(), 0555));
    EXPECT_TRUE(manager_.Mode(sub.c_str(), mode));
    EXPECT_EQ(04555, mode);
    EXPECT_FALSE(manager_.Mode((dir_ / "missing").c_str(), mode));
    EXPECT_STREQ("No such file or directory", manager_.Error().Text());
}

TEST_F(Win32FileManagerPaths, TimesAndTouch) {
    std::string file = dir_.Write("file", "x");
    std::int64_t seconds = 0;
    EXPECT_TRUE(manager_.SetTime(file.c_str(), 1000000000));
    EXPECT_TRUE(manager_.Time(file.c_str(), seconds));
    EXPECT_EQ(1000000000, seconds);
    EXPECT_TRUE(manager_.TouchFile(file.c_str()));
    EXPECT_TRUE(manager_.Time(file.c_str(), seconds));
    // TouchFile sets the time to now, with two seconds of slack against the clock read here.
    EXPECT_NEAR(static_cast<double>(std::time(nullptr)), static_cast<double>(seconds), 2.0);
    std::string fresh = dir_ / "fresh";
    // TouchFile on a missing path creates the file.
    EXPECT_TRUE(manager_.TouchFile(fresh.c_str()));
    EXPECT_TRUE(TempDir::Exists(fresh));
    EXPECT_FALSE(manager_.SetTime((dir_ / "missing").c_str(), 1));
    EXPECT_FALSE(manager_.Time((dir_ / "missing").c_str(), seconds));
}

TEST_F(Win32FileManagerPaths, SizeAndIsDirectory) {
    std::string file = dir_.Write("file", "12345");
    std::int64_t size = 0;
    EXPECT_TRUE(manager_.Size(file.c_str(), size));
    EXPECT_EQ(5, size);
    bool is_directory = true;
    EXPECT_TRUE(manager_.IsDirectory(file.c_str(), is_directory));
    EXPECT_FALSE(is_directory);
    EXPECT_TRUE(manager_.IsDirectory(dir_.Path().c_str(), is_directory));
    EXPECT_TRUE(is_directory);
    // Unlike Exists, IsDirectory and Size fail on a missing path instead of reporting absence
    // through their output.
    EXPECT_FALSE(manager_.IsDirectory((dir_ / "missing").c_str(), is_directory));
    EXPECT_FALSE(manager_.Size((dir_ / "missing").c_str(), size));
}

TEST_F(Win32FileManagerPaths, DeleteCopyRename) {
    std::string a = dir_.Write("a", "alpha");
    std::string b = dir_.Write("b", "beta");
    EXPECT_TRUE(manager_.Copy(a.c_str(), b.c_str()));
    EXPECT_EQ("alpha", TempDir::Read(b));
    std::string c = dir_.Write("c", "gamma");
    EXPECT_TRUE(manager_.Rename(c.c_str(), a.c_str()));  // replaces
    EXPECT_EQ("gamma", TempDir::Read(a));
    EXPECT_FALSE(TempDir::Exists(c));
    // With c already renamed away, a second rename fails with the system's missing-file text.
    EXPECT_FALSE(manager_.Rename(c.c_str(), a.c_str()));
    EXPECT_STREQ("No such file or directory", manager_.Error().Text());
    EXPECT_TRUE(manager_.Delete(a.c_str()));
    EXPECT_FALSE(manager_.Delete(a.c_str()));
    EXPECT_STREQ("No such file or directory", manager_.Error().Text());
}

TEST_F(Win32FileManagerPaths, Directories) {
    std::string sub = dir_ / "sub";
    EXPECT_TRUE(manager_.MakeDirectory(sub.c_str()));
    // No parent is made: "x/y" fails because x does not exist.
    EXPECT_FALSE(manager_.MakeDirectory((dir_ / "x/y").c_str()));
    EXPECT_TRUE(manager_.RemoveDirectory(sub.c_str()));
    EXPECT_FALSE(manager_.RemoveDirectory(sub.c_str()));
    // The absolute form writes the target as it is given; an existing link stays.
    std::string link = dir_ / "link";
    // The target "a" need not exist; the link stores it exactly as given.
    EXPECT_TRUE(manager_.MakeSymbolicLink("a", link.c_str()));
    EXPECT_EQ(fs::read_symlink(link), "a");
    EXPECT_FALSE(manager_.MakeSymbolicLink("b", link.c_str()));
    EXPECT_STREQ("File exists", manager_.Error().Text());
    // The location form needs a data directory, which this fixture never sets.
    EXPECT_FALSE(manager_.MakeSymbolicLink(0, "a", 0, "b"));
    EXPECT_STREQ("There is no configured data directory", manager_.Error().Text());
}

TEST_F(Win32FileManagerPaths, Listing) {
    ASSERT_TRUE(manager_.SetDataDirectory(dir_.Path().c_str()));
    fs::create_directory(dir_ / "empty");
    List<String> names(1);
    // An empty directory still lists "." and "..". The names are sorted so the check does not
    // depend on listing order.
    EXPECT_TRUE(manager_.Listing(0, "empty", &names));
    std::vector<std::string> seen;
    for (String* name = names.First(); name; name = names.Next()) seen.push_back(name->Text());
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ((std::vector<std::string>{".", ".."}), seen);
    // Cleared so that the count of four covers only the second listing.
    names.Clear();
    dir_.Write("one.txt", "");
    EXPECT_TRUE(manager_.Listing(0, "", &names));
    EXPECT_EQ(4, names.Count());  // ".", "..", "empty", "one.txt"
    int before = names.Count();
    // A failed listing leaves the list as it was.
    EXPECT_FALSE(manager_.Listing(0, "missing", &names));
    EXPECT_STREQ("No such file or directory", manager_.Error().Text());
    EXPECT_EQ(before, names.Count());
}

// A read that met the end of a file is not asked of the system again (at a terminal it would
// wait for another Ctrl-D): bytes added since show only once the file is positioned or written.
TEST_F(Win32FileManagerPaths, ReadsStopAtTheEndOnceMet) {
    std::string path = dir_.Write("grows", "first");
    // A raw pointer, deleted at the end of the test.
    File* file = manager_.Open(path.c_str(), FileManager::kOpenRead | FileManager::kOpenWrite);
    ASSERT_NE(file, nullptr);
    char text[16] = {};
    // Traced: "first" gives 5 bytes, then the file is rewritten to 10 bytes. Both later reads
    // still return 0 because the end was already met.
    EXPECT_EQ(file->Read(text, sizeof text), 5);
    dir_.Write("grows", "first+more");
    EXPECT_EQ(file->Read(text, sizeof text), 0);
    EXPECT_EQ(file->Read(text, sizeof text), 0);
    // Seek(5) clears that state, so the next read returns the 5 new bytes "+more".
    EXPECT_EQ(file->Seek(5), 5);
    EXPECT_EQ(file->Read(text, sizeof text), 5);
    EXPECT_EQ(std::string(text, 5), "+more");
    EXPECT_EQ(file->Read(text, sizeof text), 0);
    // A write moves the position as a seek does.
    EXPECT_EQ(file->Write("!", 1), 1);
    dir_.Write("grows", "first+more!tail");
    EXPECT_EQ(file->Read(text, sizeof text), 4);
    EXPECT_EQ(std::string(text, 4), "tail");
    delete file;
}

TEST_F(Win32FileManagerPaths, SystemErrorTextHasNoLineEnd) {
    EXPECT_FALSE(manager_.Delete((dir_ / "missing").c_str()));
    // The match is exact, so a line end kept from the system message would fail it.
    EXPECT_STREQ("No such file or directory", manager_.Error().Text());
}

}  // namespace
