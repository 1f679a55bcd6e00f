// Configured directories and the resolution of relative paths inside them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/File.h"
#include "core/win32/Win32FileManager.h"
#include "tests/support/TempDir.h"
#include "tests/win32/TestApplication.h"

namespace {

namespace fs = std::filesystem;

// Each test starts from a fresh temporary directory with an empty "data" subdirectory configured
// as the data directory, so location 0 resolves beneath it.
class Sandbox : public testing::Test {
   protected:
    void SetUp() override {
        data_ = dir_ / "data";
        fs::create_directory(data_);
        ASSERT_TRUE(manager_.SetDataDirectory(data_.c_str())) << manager_.Error().Text();
    }
    // The resolved text, or "!" + the error text.
    std::string Resolve(int location, const char* path) {
        // Starts null so that the failure branch can check that a refused Resolve left no result
        // behind.
        Win32FilePath* result = nullptr;
        // Both outcomes fold into one string, so a case compares with a single EXPECT_EQ: the
        // resolved text on success, or "!" followed by the manager's error text on refusal.
        if (!manager_.Resolve(location, path, &result)) {
            EXPECT_EQ(nullptr, result);
            return std::string("!") + manager_.Error().Text();
        }
        std::string text = result->Text();
        delete result;
        return text;
    }

    TempDir dir_;
    std::string data_;
    TestApplication application_;
    Win32FileManager manager_{&application_};
};

// The leading "!" matches the helper's failure form; checks against manager_.Error().Text() skip
// it with kOutsideData + 1.
constexpr const char* kOutsideData =
    "!The specified path references a path outside the configured data directory";
constexpr const char* kReserved = "!The specified path references a Windows reserved device name";

// Traced through the cases: "a/./b/../c" drops "." and cancels "b/.." to give data_ + "/a/c".
// "../data/x" leaves and re-enters the data directory, so it is accepted as data_ + "/x". A
// reserved name is refused as the last component ("sub/aux") but accepted as a directory
// ("con/x"). A colon is refused in the last component ("x.txt:stream") but accepted in a directory
// ("a:b/c").
TEST_F(Sandbox, ResolvesInsideTheDataDirectory) {
    struct Case {
        const char* path;
        std::string expected;  // relative to the data directory, or "!" + message
    } cases[] = {
        {"", ""},
        {"/x", "/x"},
        {"//x", "/x"},
        {"\\x", "/x"},
        {"x", "/x"},
        {"a/./b/../c", "/a/c"},
        {"a\\b\\", "/a/b"},
        {"../x", kOutsideData},
        {"sub/../../x", kOutsideData},
        {"../data2/x", kOutsideData},
        // Linux names are case-sensitive: DATA is another directory.
        {"../DATA/x", kOutsideData},
        {"../data/x", "/x"},
        {"x.txt:stream", "!The specified path references an NTFS alternate data stream"},
        {"a:b/c", "/a:b/c"},
        {"nul", kReserved},
        {"CON.txt", kReserved},
        {"lpt1", kReserved},
        {"cOm9.log", kReserved},
        {"con", kReserved},
        {"sub/aux", kReserved},
        {"null", "/null"},
        {"console", "/console"},
        {"COM0", "/COM0"},
        {"COM10", "/COM10"},
        {"con/x", "/con/x"},
    };
    for (const Case& c : cases) {
        // Accepted cases are suffixes of data_: {"x", "/x"} expects data_ + "/x", and {"", ""}
        // expects data_ itself. Messages starting with "!" are compared unchanged.
        std::string expected = c.expected[0] == '!' ? c.expected : data_ + c.expected;
        EXPECT_EQ(expected, Resolve(0, c.path)) << c.path;
    }
}

TEST_F(Sandbox, LocationsAndTheirMessages) {
    // No temporary directory: location 2 falls back to data, messages included.
    EXPECT_EQ(data_ + "/x", Resolve(2, "x"));
    // The fallback is complete: the escape message names the data directory, not the temporary
    // one.
    EXPECT_EQ(kOutsideData, Resolve(2, "../x"));
    EXPECT_EQ("!There is no configured script directory", Resolve(1, "x"));
    // Locations outside 0 to 2, here 3 and -1, are refused with the number in the message.
    EXPECT_EQ("!Invalid file location 3", Resolve(3, "x"));
    EXPECT_EQ("!Invalid file location -1", Resolve(-1, "x"));
    fs::create_directory(dir_ / "scripts");
    fs::create_directory(dir_ / "tmp");
    ASSERT_TRUE(manager_.SetScriptDirectory((dir_ / "scripts").c_str()));
    // The trailing slash is accepted, and resolving "a" below still gives tmp/a without a doubled
    // separator.
    ASSERT_TRUE(manager_.SetTemporaryDirectory((dir_ / "tmp/").c_str()));
    EXPECT_EQ(dir_ / "scripts/a", Resolve(1, "a"));
    EXPECT_EQ(dir_ / "tmp/a", Resolve(2, "a"));
    EXPECT_EQ("!The specified path references a path outside the configured script directory",
              Resolve(1, "../a"));
    EXPECT_EQ("!The specified path references a path outside the configured temporary directory",
              Resolve(2, "../a"));
    Win32FileManager empty(&application_);
    Win32FilePath* result = nullptr;
    EXPECT_FALSE(empty.Resolve(0, "x", &result));
    EXPECT_STREQ("There is no configured data directory", empty.Error().Text());
    // A copy of the manager starts with the same directories.
    Win32FileManager copy(&application_, manager_);
    // The copy resolves the script location that was configured on manager_ before the copy was
    // made.
    ASSERT_TRUE(copy.Resolve(1, "b", &result));
    EXPECT_EQ(dir_ / "scripts/b", result->Text());
    delete result;
}

TEST_F(Sandbox, ConfiguringDirectories) {
    // A real directory named "nul" exists, so its refusal below comes from the reserved-name check
    // and not from a missing path.
    fs::create_directory(dir_ / "nul");
    std::string file = dir_.Write("file", "");
    struct Case {
        std::string directory;
        const char* message;
    } cases[] = {
        {"data", "The configured data directory is not a fully qualified path"},
        {"D:/relative", "The configured data directory is not a fully qualified path"},
        {"", "The configured data directory is not a fully qualified path"},
        {dir_ / "nul", "The configured data directory references a reserved Windows device name"},
        {dir_ / "missing", "The configured data directory does not exist, or is not a directory"},
        {file, "The configured data directory does not exist, or is not a directory"},
    };
    for (const Case& c : cases) {
        // A valid directory is configured before each case. The Resolve check after the refusal
        // then shows that a refused call drops the earlier setting rather than keeping it.
        ASSERT_TRUE(manager_.SetDataDirectory(data_.c_str()));
        EXPECT_FALSE(manager_.SetDataDirectory(c.directory.c_str())) << c.directory;
        EXPECT_STREQ(c.message, manager_.Error().Text());
        // A refused text leaves the kind unconfigured.
        EXPECT_EQ("!There is no configured data directory", Resolve(0, "x"));
    }
    EXPECT_FALSE(manager_.SetScriptDirectory("x"));
    EXPECT_STREQ("The configured script directory is not a fully qualified path",
                 manager_.Error().Text());
    EXPECT_FALSE(manager_.SetTemporaryDirectory((dir_ / "missing").c_str()));
    EXPECT_STREQ("The configured temporary directory does not exist, or is not a directory",
                 manager_.Error().Text());
    // A configured directory is kept normalised.
    ASSERT_TRUE(manager_.SetDataDirectory((dir_ / "data/./../data//").c_str()));
    EXPECT_EQ(data_ + "/y", Resolve(0, "y"));
}

TEST_F(Sandbox, RelativeFormsRefuseEscapes) {
    bool exists = true;
    EXPECT_FALSE(manager_.Exists(0, "../file", exists));
    EXPECT_STREQ(kOutsideData + 1, manager_.Error().Text());
    // An escaping open returns null, and the next check confirms that no "escape" file appeared
    // beside the data directory.
    EXPECT_EQ(nullptr, manager_.Open(0, "../escape", 0x06));
    EXPECT_FALSE(TempDir::Exists(dir_ / "escape"));
    EXPECT_FALSE(manager_.Copy(0, "a", 0, "../b"));
    EXPECT_STREQ(kOutsideData + 1, manager_.Error().Text());
    // No "sub" directory exists, yet the open succeeds and lands at data_ + "/inside". The ".." is
    // settled without "sub" having to exist.
    std::unique_ptr<File> inside(manager_.Open(0, "sub/../inside", 0x06));
    ASSERT_NE(nullptr, inside);
    EXPECT_STREQ((data_ + "/inside").c_str(), inside->Path());
    EXPECT_TRUE(manager_.Exists(0, "inside", exists));
    EXPECT_TRUE(exists);
}

// As the cases show, case is ignored and only the part before the first dot counts: "nul.tar.gz"
// and "con." are reserved, ".con" is not. COM and LPT count only with one digit from 1 to 9.
TEST(SandboxNames, ReservedDeviceNames) {
    TestApplication application;
    Win32FileManager manager(&application);
    for (const char* name :
         {"AUX", "con", "NuL", "prn", "COM1", "com9", "LPT1", "lpt9.txt", "con.", "nul.tar.gz"}) {
        EXPECT_TRUE(manager.IsReservedDeviceName(name)) << name;
    }
    for (const char* name :
         {"", "co", "COM", "COM0", "COM10", "LPT", "conx", "null", "auxiliary", "xcon", ".con"}) {
        EXPECT_FALSE(manager.IsReservedDeviceName(name)) << name;
    }
}

// No data directory is configured, yet location 0 still normalises. A leading "//" is dropped to
// leave "a/c", backslashes become "/", leading ".." are kept, and an empty or fully cancelled path
// becomes ".".
TEST(SandboxNames, NormalizePath) {
    TestApplication application;
    Win32FileManager manager(&application);
    struct Case {
        const char* path;
        const char* expected;
        int length;
        // Size is checked on its own and not as length + 1: "a/c" has length 3 but size 9.
        int size;
    } cases[] = {
        {"//a/b/../c", "a/c", 3, 9},  {"a/..", ".", 1, 2}, {"D:\\a\\..\\b", "D:/b", 4, 10},
        {"../../x", "../../x", 7, 8}, {"", ".", 1, 2},
    };
    for (const Case& c : cases) {
        std::int32_t length = 0;
        std::int32_t size = 0;
        char* text = manager.NormalizePath(0, c.path, &length, &size);
        EXPECT_STREQ(c.expected, text) << c.path;
        EXPECT_EQ(c.length, length) << c.path;
        EXPECT_EQ(c.size, size) << c.path;
        delete[] text;
    }
}

}  // namespace

namespace {

// A file opened for a relative operation reopens (after being parked) only along a path without
// links: a directory replaced by a link since is refused, even one leading to the same file.
TEST_F(Sandbox, AParkedFileNeverReopensThroughALink) {
    fs::create_directory(data_ + "/d");
    std::ofstream(data_ + "/d/f.txt") << "inside";
    std::unique_ptr<File> file(manager_.Open(0, "d/f.txt", FileManager::kOpenRead));
    ASSERT_NE(file, nullptr) << manager_.Error().Text();
    ASSERT_TRUE(manager_.Deactivate(file.get()));
    // The directory is moved and its old name becomes a link to it, so "d/f.txt" still reaches the
    // same file, but only through a link.
    fs::rename(data_ + "/d", data_ + "/moved");
    fs::create_symlink(data_ + "/moved", data_ + "/d");
    char buffer[8];
    EXPECT_EQ(file->Read(buffer, 6), -1);
    // The failed reopen reports the system's text for too many symbolic links, and the read
    // returns -1.
    EXPECT_STREQ(file->Error().Text(), "Too many levels of symbolic links");
    // An absolute open is the caller's own: it follows links.
    std::unique_ptr<File> plain(
        manager_.Open((data_ + "/d/f.txt").c_str(), FileManager::kOpenRead));
    ASSERT_NE(plain, nullptr);
    ASSERT_TRUE(manager_.Deactivate(plain.get()));
    EXPECT_EQ(plain->Read(buffer, 6), 6);
}

}  // namespace
