// Operations on paths: delete, copy, move, attributes, directories and listings.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/WinError.h"
#include "platform/WinFile.h"
#include "tests/support/ScratchDevice.h"
#include "tests/support/ScratchMount.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// DeleteFileA removes a regular file. A second call on the same path fails with
// ERROR_FILE_NOT_FOUND. A directory is refused with ERROR_ACCESS_DENIED and is not removed, so
// directories need RemoveDirectoryA, tested below.
TEST(PlatformPath, DeleteFile) {
    TempDir dir;
    std::string file = dir.Write("f", "x");
    EXPECT_TRUE(DeleteFileA(file.c_str()));
    EXPECT_FALSE(TempDir::Exists(file));
    EXPECT_FALSE(DeleteFileA(file.c_str()));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
    EXPECT_FALSE(DeleteFileA(dir.Path().c_str()));
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
}

TEST(PlatformPath, CopyFileReplacesOrRefuses) {
    TempDir dir;
    std::string from = dir.Write("from", "new content");
    std::string to = dir.Write("to", "old");
    // Setting the source's write time back 48 hours lets the later comparison tell a copied
    // timestamp from the moment the copy was written. It can pass only if the copy takes the
    // source's time.
    fs::last_write_time(from, fs::last_write_time(from) - std::chrono::hours(48));
    // With the fail-if-exists flag TRUE, an existing target is refused with ERROR_FILE_EXISTS and
    // its content stays "old". With FALSE, the target is overwritten.
    EXPECT_FALSE(CopyFileA(from.c_str(), to.c_str(), TRUE));
    EXPECT_EQ(ERROR_FILE_EXISTS, GetLastError());
    EXPECT_EQ("old", TempDir::Read(to));
    EXPECT_TRUE(CopyFileA(from.c_str(), to.c_str(), FALSE));
    EXPECT_EQ("new content", TempDir::Read(to));
    EXPECT_EQ(fs::last_write_time(from), fs::last_write_time(to));
    // The name "fresh" does not exist yet, so even the fail-if-exists form copies without
    // conflict.
    std::string fresh = dir / "fresh";
    EXPECT_TRUE(CopyFileA(from.c_str(), fresh.c_str(), TRUE));
    EXPECT_EQ("new content", TempDir::Read(fresh));
}

// Copying a file onto itself must fail, whether by the same path or through a hard link to the
// same inode. Truncating the destination first would empty the very data being read, so the
// content must survive as "precious".
TEST(PlatformPath, CopyFileOntoItselfKeepsTheFile) {
    TempDir dir;
    std::string file = dir.Write("f", "precious");
    std::string alias = dir / "alias";
    fs::create_hard_link(file, alias);
    EXPECT_FALSE(CopyFileA(file.c_str(), file.c_str(), FALSE));
    EXPECT_FALSE(CopyFileA(file.c_str(), alias.c_str(), FALSE));
    EXPECT_EQ("precious", TempDir::Read(file));
}

// With flags 0 an existing target makes the move fail with ERROR_ALREADY_EXISTS, not the
// ERROR_FILE_EXISTS that CopyFileA reports, and both files keep their content. A free name is then
// moved to normally, and the source disappears.
TEST(PlatformPath, MoveWithoutReplaceNeverReplaces) {
    TempDir dir;
    std::string from = dir.Write("from", "mine");
    std::string to = dir.Write("to", "theirs");
    EXPECT_FALSE(MoveFileExA(from.c_str(), to.c_str(), 0));
    EXPECT_EQ(ERROR_ALREADY_EXISTS, GetLastError());
    EXPECT_EQ("mine", TempDir::Read(from));
    EXPECT_EQ("theirs", TempDir::Read(to));
    std::string free_name = dir / "free";
    EXPECT_TRUE(MoveFileExA(from.c_str(), free_name.c_str(), 0));
    EXPECT_FALSE(TempDir::Exists(from));
    EXPECT_EQ("mine", TempDir::Read(free_name));
}

// MOVEFILE_REPLACE_EXISTING overwrites the target. Once the source is gone, repeating the move
// fails with ERROR_FILE_NOT_FOUND rather than touching the target.
TEST(PlatformPath, MoveWithReplace) {
    TempDir dir;
    std::string from = dir.Write("from", "mine");
    std::string to = dir.Write("to", "theirs");
    EXPECT_TRUE(
        MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED));
    EXPECT_FALSE(TempDir::Exists(from));
    EXPECT_EQ("mine", TempDir::Read(to));
    EXPECT_FALSE(MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
}

// The link path comes first and the target second. The target is stored verbatim, relative and
// nonexistent as it is. An existing link path is not replaced and reports ERROR_FILE_EXISTS.
TEST(PlatformPath, SymbolicLinks) {
    TempDir dir;
    std::string link = dir / "link";
    EXPECT_TRUE(CreateSymbolicLinkA(link.c_str(), "missing/target", 0));
    EXPECT_EQ(fs::read_symlink(link), "missing/target");
    EXPECT_FALSE(CreateSymbolicLinkA(link.c_str(), "other", 0));
    EXPECT_EQ(ERROR_FILE_EXISTS, GetLastError());
}

// A move to another file system moves a link as a link: what it names is never copied.
TEST(PlatformPath, MoveAcrossFileSystemsKeepsALink) {
    TempDir dir;
    // A tmpfs on a directory of the scratch directory is a second file system.
    std::string other = dir / "other";
    fs::create_directory(other);
    ScratchMount tmpfs(other, 1 << 20);
    if (!tmpfs.Mounted()) GTEST_SKIP() << "no tmpfs may be mounted here";
    std::error_code error;
    // A rename between the two fails only when they are different file systems.
    std::string probe = dir.Write("probe", "");
    fs::rename(probe, other + "/probe", error);
    if (error != std::errc::cross_device_link) GTEST_SKIP() << "no second file system";
    std::string secret = dir.Write("secret", "secret");
    std::string link = dir / "link";
    fs::create_symlink(secret, link);
    // Both flag sets are tried. With REPLACE_EXISTING the destination "replaced" already holds a
    // regular file "old"; without it, "new" is a free name. Each round ends by recreating the
    // link, so the next round has a fresh one to move.
    for (bool replace : {true, false}) {
        std::string moved = other + (replace ? "/replaced" : "/new");
        if (replace) std::ofstream(moved) << "old";
        DWORD flags = MOVEFILE_COPY_ALLOWED | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
        ASSERT_TRUE(MoveFileExA(link.c_str(), moved.c_str(), flags)) << replace;
        EXPECT_TRUE(fs::is_symlink(moved)) << replace;
        // The moved link still names the absolute path of secret, which shows the target was
        // neither resolved nor copied across.
        EXPECT_EQ(fs::read_symlink(moved), secret) << replace;
        EXPECT_FALSE(TempDir::Exists(link)) << replace;
        fs::create_symlink(secret, link);
    }
}

// A fresh file with write permission reads back as FILE_ATTRIBUTE_NORMAL, not as 0. Setting
// FILE_ATTRIBUTE_READONLY must clear the write bits of owner, group and others alike. Setting
// NORMAL again gives the file write access back.
TEST(PlatformPath, ReadOnlyAttributeIsTheOwnerWriteBit) {
    TempDir dir;
    std::string file = dir.Write("f", "x");
    EXPECT_EQ(FILE_ATTRIBUTE_NORMAL, GetFileAttributesA(file.c_str()));
    EXPECT_TRUE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(FILE_ATTRIBUTE_READONLY, GetFileAttributesA(file.c_str()));
    auto perms = fs::status(file).permissions();
    EXPECT_EQ(fs::perms::none,
              perms & (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write));
    EXPECT_TRUE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(FILE_ATTRIBUTE_NORMAL, GetFileAttributesA(file.c_str()));
    // A directory reports only FILE_ATTRIBUTE_DIRECTORY. A missing path gives
    // INVALID_FILE_ATTRIBUTES and sets ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(FILE_ATTRIBUTE_DIRECTORY, GetFileAttributesA(dir.Path().c_str()));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((dir / "missing").c_str()));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
}

// A symbolic link carries FILE_ATTRIBUTE_REPARSE_POINT, plus FILE_ATTRIBUTE_DIRECTORY when it
// leads to a directory. The attributes thus describe both the link and its target, while the real
// directory has no reparse bit.
TEST(PlatformPath, SymbolicLinksAreReparsePoints) {
    TempDir dir;
    std::string file = dir.Write("f", "x");
    fs::create_directory_symlink(dir.Path(), dir / "to-dir");
    fs::create_symlink(file, dir / "to-file");
    EXPECT_EQ(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT,
              GetFileAttributesA((dir / "to-dir").c_str()));
    EXPECT_EQ(FILE_ATTRIBUTE_REPARSE_POINT, GetFileAttributesA((dir / "to-file").c_str()));
    EXPECT_EQ(FILE_ATTRIBUTE_DIRECTORY, GetFileAttributesA(dir.Path().c_str()));
}

// What is neither a file nor a directory (a FIFO, a device) carries FILE_ATTRIBUTE_DEVICE, also
// behind a link; a FIFO is looked at without being opened.
TEST(PlatformPath, SpecialFilesAreDevices) {
    TempDir dir;
    std::string fifo = dir / "fifo";
    // ASSERT, because every later check here needs the FIFO to exist.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    fs::create_symlink(fifo, dir / "to-fifo");
    EXPECT_EQ(FILE_ATTRIBUTE_DEVICE, GetFileAttributesA(fifo.c_str()));
    EXPECT_EQ(FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT,
              GetFileAttributesA((dir / "to-fifo").c_str()));
    std::string device = dir / "null";
    // The device node is checked only when MakeScratchDevice reports success; otherwise this part
    // of the test checks nothing.
    if (MakeScratchDevice(device, ScratchDevice::kNull)) {
        EXPECT_EQ(FILE_ATTRIBUTE_DEVICE, GetFileAttributesA(device.c_str()));
    }
}

// CreateDirectoryA makes no missing parents and reports a missing parent as ERROR_FILE_NOT_FOUND.
// RemoveDirectoryA refuses a non-empty directory with ERROR_DIR_NOT_EMPTY, and succeeds once the
// directory is empty.
TEST(PlatformPath, Directories) {
    TempDir dir;
    std::string sub = dir / "sub";
    EXPECT_TRUE(CreateDirectoryA(sub.c_str(), nullptr));
    EXPECT_FALSE(CreateDirectoryA(sub.c_str(), nullptr));
    EXPECT_EQ(ERROR_ALREADY_EXISTS, GetLastError());
    EXPECT_FALSE(CreateDirectoryA((dir / "a/b").c_str(), nullptr));  // parent missing
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
    dir.Write("sub/x", "");
    EXPECT_FALSE(RemoveDirectoryA(sub.c_str()));
    EXPECT_EQ(ERROR_DIR_NOT_EMPTY, GetLastError());
    fs::remove(dir / "sub/x");
    EXPECT_TRUE(RemoveDirectoryA(sub.c_str()));
    EXPECT_FALSE(TempDir::Exists(sub));
}

// Collects every name FindFirstFileA and FindNextFileA yield for the pattern, sorted so
// comparisons do not depend on directory order. *error receives the last error either after
// FindFirstFileA fails or after FindNextFileA stops; a complete listing leaves it at
// ERROR_NO_MORE_FILES. On failure no handle exists, so nothing is closed.
std::vector<std::string> List(const std::string& pattern, DWORD* error) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) {
        *error = GetLastError();
        return names;
    }
    do {
        names.push_back(data.cFileName);
    } while (FindNextFileA(find, &data));
    *error = GetLastError();
    // The error has already been read, so FindClose cannot change the value handed back.
    FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
}

// "*.*" matches names without a dot too, such as "b", and includes "." and "..". A pattern with no
// match in an existing directory gives an empty list and ERROR_FILE_NOT_FOUND, as a missing
// directory does. A path that runs through a regular file gives ERROR_PATH_NOT_FOUND instead.
TEST(PlatformPath, FindFilesByPattern) {
    TempDir dir;
    DWORD error = 0;
    using Names = std::vector<std::string>;
    EXPECT_EQ((Names{".", ".."}), List(dir / "*.*", &error));
    EXPECT_EQ(ERROR_NO_MORE_FILES, error);
    dir.Write("a.txt", "");
    dir.Write("b", "");
    fs::create_directory(dir / "c.d");
    EXPECT_EQ((Names{".", "..", "a.txt", "b", "c.d"}), List(dir / "*.*", &error));
    EXPECT_EQ((Names{"a.txt"}), List(dir / "*.txt", &error));
    EXPECT_EQ((Names{}), List(dir / "*.none", &error));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, error);
    EXPECT_EQ((Names{}), List(dir / "missing/*.*", &error));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, error);
    EXPECT_EQ((Names{}), List(dir / "a.txt/*.*", &error));
    EXPECT_EQ(ERROR_PATH_NOT_FOUND, error);
}

// Without wildcards, FindFirstFileA describes the named entry itself: the bare name without its
// directory, its attributes and, for the file, its size of 5 bytes in the low size word.
TEST(PlatformPath, FindDataDescribesEntries) {
    TempDir dir;
    dir.Write("file", "12345");
    fs::create_directory(dir / "sub");
    for (const char* name : {"file", "sub"}) {
        WIN32_FIND_DATAA data;
        HANDLE find = FindFirstFileA((dir / name).c_str(), &data);
        ASSERT_NE(INVALID_HANDLE_VALUE, find);
        EXPECT_STREQ(name, data.cFileName);
        if (std::string(name) == "file") {
            EXPECT_EQ(FILE_ATTRIBUTE_NORMAL, data.dwFileAttributes);
            EXPECT_EQ(5u, data.nFileSizeLow);
        } else {
            EXPECT_EQ(FILE_ATTRIBUTE_DIRECTORY, data.dwFileAttributes);
        }
        FindClose(find);
    }
}

}  // namespace
