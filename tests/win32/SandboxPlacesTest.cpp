// Relative operations on descriptors: configured directories reached through links, told apart
// by identity, names too long for the system, and files that are no regular files.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/File.h"
#include "core/List.h"
#include "core/win32/Win32FileManager.h"
#include "tests/support/SocketName.h"
#include "tests/support/TempDir.h"
#include "tests/win32/TestApplication.h"

namespace {

namespace fs = std::filesystem;

// Expected refusal text shared by the tests below whenever an operation aims at a configured
// directory itself, whether it is named by "" or by a name that reaches it.
constexpr const char* kItself = "The specified path names the configured directory itself";

// Each test gets a fresh temporary directory and a manager tied to a test application; most tests
// make that directory, or a path in it, the data directory, so that paths given with index 0
// resolve inside it.
class SandboxPlaces : public testing::Test {
   protected:
    // Reads at most 64 bytes of a file named relative to directory 0. An open failure returns "!"
    // plus the manager's error text, and a negative read count returns "!read", so a comparison
    // with expected content shows the failure.
    std::string Read(const char* path) {
        std::unique_ptr<File> file(manager_.Open(0, path, FileManager::kOpenRead));
        if (file == nullptr) return std::string("!") + manager_.Error().Text();
        char buffer[64] = {};
        std::int64_t count = file->Read(buffer, sizeof buffer);
        return count >= 0 ? std::string(buffer, static_cast<size_t>(count)) : "!read";
    }

    TempDir dir_;
    TestApplication application_;
    Win32FileManager manager_{&application_};
};

// A data directory configured through a link (as /var/run leads to /run): every operation
// works, reads and locks included.
TEST_F(SandboxPlaces, ADirectoryConfiguredThroughALinkWorksForEveryOperation) {
    fs::create_directories(dir_ / "real/data");
    fs::create_symlink(dir_ / "real", dir_ / "via");
    // The data directory is given by a path through the link "via"; the last check reads the real
    // path to show that writes landed in the link's target.
    ASSERT_TRUE(manager_.SetDataDirectory((dir_ / "via/data").c_str()));
    std::unique_ptr<File> created(
        manager_.Open(0, "f", FileManager::kOpenWrite | FileManager::kOpenCreate));
    ASSERT_NE(created, nullptr) << manager_.Error().Text();
    EXPECT_EQ(created->Write("abc", 3), 3);
    created.reset();
    EXPECT_EQ(Read("f"), "abc");
    std::unique_ptr<File> appended(
        manager_.Open(0, "f", FileManager::kOpenWrite | FileManager::kOpenAppend));
    ASSERT_NE(appended, nullptr) << manager_.Error().Text();
    EXPECT_EQ(appended->Write("de", 2), 2);
    appended.reset();
    std::unique_ptr<File> overwritten(
        manager_.Open(0, "f", FileManager::kOpenWrite | FileManager::kOpenTruncate));
    ASSERT_NE(overwritten, nullptr) << manager_.Error().Text();
    EXPECT_EQ(overwritten->Write("xyz", 3), 3);
    // Parked and reopened from the directory's descriptor.
    ASSERT_TRUE(manager_.Deactivate(overwritten.get()));
    // The file was opened with truncate, then parked; this write must reopen it. The expected
    // "xyz!" and size 4 show the reopen neither truncated the file again nor lost the write
    // position of 3.
    EXPECT_EQ(overwritten->Write("!", 1), 1) << overwritten->Error().Text();
    overwritten.reset();
    EXPECT_EQ(Read("f"), "xyz!");
    std::int64_t size = 0;
    EXPECT_TRUE(manager_.Size(0, "f", size)) << manager_.Error().Text();
    EXPECT_EQ(size, 4);
    std::int64_t seconds = 0;
    // The same whole-second value is set and read back, so SetTime and Time agree on unit and
    // precision.
    EXPECT_TRUE(manager_.SetTime(0, "f", 1000000000)) << manager_.Error().Text();
    EXPECT_TRUE(manager_.Time(0, "f", seconds)) << manager_.Error().Text();
    EXPECT_EQ(seconds, 1000000000);
    EXPECT_TRUE(manager_.TouchFile(0, "touched")) << manager_.Error().Text();
    EXPECT_TRUE(manager_.Copy(0, "f", 0, "g")) << manager_.Error().Text();
    bool exists = false;
    EXPECT_TRUE(manager_.Exists(0, "g", exists));
    EXPECT_TRUE(exists);
    EXPECT_TRUE(manager_.MakeDirectory(0, "sub")) << manager_.Error().Text();
    EXPECT_TRUE(manager_.Rename(0, "g", 0, "sub/g")) << manager_.Error().Text();
    EXPECT_EQ(manager_.Lock(0, "lock"), FileManager::kLockTaken) << manager_.Error().Text();
    EXPECT_EQ(manager_.Lock_Valid(0, "lock"), FileManager::kLockOwn);
    EXPECT_TRUE(manager_.Lock_Delete(0, "lock")) << manager_.Error().Text();
    List<String> names(1);
    // An empty name lists the data directory itself. Listing is allowed here, unlike the changing
    // operations refused with kItself in the next test.
    ASSERT_TRUE(manager_.Listing(0, "", &names)) << manager_.Error().Text();
    EXPECT_EQ(names.Count(), 5);  // ".", "..", f, touched, sub
    EXPECT_TRUE(manager_.Delete(0, "sub/g")) << manager_.Error().Text();
    EXPECT_TRUE(manager_.RemoveDirectory(0, "sub")) << manager_.Error().Text();
    EXPECT_EQ(TempDir::Read(dir_ / "real/data/f"), "xyz!");
}

// Two configured directories, the script directory reached through a link into the data
// directory: neither can be deleted, moved or replaced, by either name.
TEST_F(SandboxPlaces, ConfiguredDirectoriesAreToldByIdentityNotByText) {
    fs::create_directories(dir_ / "data/scripts");
    fs::create_symlink(dir_ / "data/scripts", dir_ / "scripts-link");
    ASSERT_TRUE(manager_.SetDataDirectory((dir_ / "data").c_str()));
    // The script directory is configured through a link into the data directory. So "scripts"
    // under index 0 and "" under index 1 name the same directory, and the rows below try both.
    ASSERT_TRUE(manager_.SetScriptDirectory((dir_ / "scripts-link").c_str()));
    std::ofstream(dir_ / "data/file") << "x";
    // Each row pairs a description with an operation that must fail. Lock counts as a success only
    // when it returns 0.
    const struct {
        const char* what;
        bool (*operation)(Win32FileManager&);
    } rows[] = {
        {"rename the script directory",
         [](Win32FileManager& m) { return m.Rename(0, "scripts", 0, "moved"); }},
        {"replace it by a rename",
         [](Win32FileManager& m) { return m.Rename(0, "file", 0, "scripts"); }},
        {"remove it", [](Win32FileManager& m) { return m.RemoveDirectory(0, "scripts"); }},
        {"delete it", [](Win32FileManager& m) { return m.Delete(0, "scripts"); }},
        {"rename the data directory from the script side",
         [](Win32FileManager& m) { return m.Rename(1, "", 1, "x"); }},
        {"remove the script directory from itself",
         [](Win32FileManager& m) { return m.RemoveDirectory(1, ""); }},
        {"lock on it", [](Win32FileManager& m) { return m.Lock(0, "scripts") == 0; }},
        {"make it read-only", [](Win32FileManager& m) { return m.ChangeMode(0, "scripts", 0444); }},
        {"make it read-only from itself",
         [](Win32FileManager& m) { return m.ChangeMode(1, "", 0444); }},
        {"make the data directory read-only",
         [](Win32FileManager& m) { return m.ChangeMode(0, "", 0444); }},
    };
    // For every row the operation fails, the error is the kItself text, and the script directory
    // still exists afterwards.
    for (const auto& row : rows) {
        EXPECT_FALSE(row.operation(manager_)) << row.what;
        EXPECT_STREQ(manager_.Error().Text(), kItself) << row.what;
        EXPECT_TRUE(fs::is_directory(dir_ / "data/scripts")) << row.what;
    }
    // A link to the directory is no directory: it may go.
    fs::create_symlink(dir_ / "data/scripts", dir_ / "data/alias");
    // Delete removes only the link entry, and its target stays a directory.
    EXPECT_TRUE(manager_.Delete(0, "alias")) << manager_.Error().Text();
    EXPECT_TRUE(fs::is_directory(dir_ / "data/scripts"));
}

TEST_F(SandboxPlaces, APathLongerThanTheSystemTakesFailsAtOnce) {
    ASSERT_TRUE(manager_.SetDataDirectory(dir_.Path().c_str()));
    // The path grows by "a/" until it holds 1 << 20 = 1048576 characters, that is 524288
    // components, so the length check must fail before any walk is made.
    std::string path;
    while (path.size() < (1 << 20)) path += "a/";
    bool exists = false;
    EXPECT_FALSE(manager_.Exists(0, path.c_str(), exists));
    EXPECT_STREQ(manager_.Error().Text(), "File name too long");
    EXPECT_EQ(manager_.Open(0, path.c_str(), FileManager::kOpenRead), nullptr);
    EXPECT_STREQ(manager_.Error().Text(), "File name too long");
    // One name longer than a directory entry may be: the system's own text.
    std::string name(300, 'n');
    // The 300-byte name is longer than one directory entry holds. The "/x" form shows that an
    // over-long component before the last one fails the same way.
    EXPECT_FALSE(manager_.MakeDirectory(0, name.c_str()));
    EXPECT_STREQ(manager_.Error().Text(), "File name too long");
    EXPECT_FALSE(manager_.Exists(0, (name + "/x").c_str(), exists));
    EXPECT_STREQ(manager_.Error().Text(), "File name too long");
}

// A FIFO, a socket and a device are examined without being opened for reading or writing, so
// no operation waits for a peer.
TEST_F(SandboxPlaces, FifosSocketsAndDevicesNeverBlock) {
    ASSERT_TRUE(manager_.SetDataDirectory(dir_.Path().c_str()));
    ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    SocketName socket_name(dir_.Path(), "socket");
    std::string socket_path = socket_name.Path();
    // sun_path must also hold the terminating zero, hence the strict bound. The address was
    // zero-initialised, so the copied bytes stay terminated.
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    socket_path.copy(address.sun_path, socket_path.size());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // A second manager whose data directory is /dev, so that "zero" names a character device.
    Win32FileManager devices(&application_);
    ASSERT_TRUE(devices.SetDataDirectory("/dev"));
    const char* kText = "The specified path names a FIFO, socket or device";
    std::int64_t size = 0;
    for (const char* name : {"fifo", "socket"}) {
        // Size is refused for the FIFO and the socket in relative form; the absolute form is
        // checked below for the FIFO.
        EXPECT_FALSE(manager_.Size(0, name, size)) << name;
        EXPECT_STREQ(manager_.Error().Text(), kText) << name;
    }
    EXPECT_FALSE(devices.Size(0, "zero", size));
    EXPECT_STREQ(devices.Error().Text(), kText);
    EXPECT_FALSE(manager_.Size((dir_ / "fifo").c_str(), size));
    EXPECT_STREQ(manager_.Error().Text(), kText);
    // Opening the FIFO for reading with no writer returns at once; a copy refuses it.
    std::unique_ptr<File> fifo(manager_.Open(0, "fifo", FileManager::kOpenRead));
    ASSERT_NE(fifo, nullptr) << manager_.Error().Text();
    char buffer[4];
    // With no writer, the read returns 0, end of file, instead of waiting.
    EXPECT_EQ(fifo->Read(buffer, sizeof buffer), 0);
    std::int64_t seconds = 0;
    // Time only examines the entry, so it succeeds on a FIFO. Copy would have to read it, so it is
    // refused with the FIFO text.
    EXPECT_TRUE(manager_.Time(0, "fifo", seconds)) << manager_.Error().Text();
    EXPECT_FALSE(manager_.Copy(0, "fifo", 0, "copy"));
    EXPECT_STREQ(manager_.Error().Text(), kText);
    close(listener);
}

TEST_F(SandboxPlaces, ALockOnADirectoryFailsAtOnce) {
    ASSERT_TRUE(manager_.SetDataDirectory(dir_.Path().c_str()));
    fs::create_directory(dir_ / "dir");
    // No time-out is set: a lock that waited would wait for ever.
    EXPECT_EQ(manager_.Lock(0, "dir"), FileManager::kLockError);
    EXPECT_STREQ(manager_.Error().Text(), "Is a directory");
    EXPECT_EQ(manager_.Lock((dir_ / "dir").c_str()), FileManager::kLockError);
    EXPECT_STREQ(manager_.Error().Text(), "Is a directory");
    // Only "dir" is left, so the failed attempts left no temporary file or record behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.Path()), fs::directory_iterator()), 1);
}

// A temporary file for a prefix that is a link is made beside the link, under the name handed
// back, so a writer can rename it over the link or delete it.
TEST_F(SandboxPlaces, ATemporaryFileIsMadeUnderTheNameHandedBack) {
    ASSERT_TRUE(manager_.SetDataDirectory(dir_.Path().c_str()));
    fs::create_directory(dir_ / "images");
    std::ofstream(dir_ / "images/real.png") << "png";
    fs::create_symlink("real.png", dir_ / "images/link.png");
    // Receives a newly allocated name that the caller owns. The unique_ptr<char[]> below releases
    // it with delete[].
    char* name = nullptr;
    std::unique_ptr<File> file(
        manager_.MakeTemporary(0, "images/link.png", &name, FileManager::kOpenWrite));
    ASSERT_NE(file, nullptr) << manager_.Error().Text();
    std::unique_ptr<char[]> owned(name);
    // The handed-back name is relative like the prefix, with ".0" appended. The file lies beside
    // the link, not beside real.png, which the link leads to.
    EXPECT_STREQ(name, "images/link.png.0");
    EXPECT_STREQ(file->Path(), (dir_ / "images/link.png.0").c_str());
    file.reset();
    EXPECT_TRUE(manager_.Delete(0, name)) << manager_.Error().Text();
    // Only real.png and link.png remain, so deleting by the handed-back name removed the temporary
    // and left the link in place.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "images"), fs::directory_iterator()), 2);
}

}  // namespace
