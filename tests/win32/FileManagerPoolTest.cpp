// Opening by mode, and the handle pool: parking, reopening at the saved position, and the
// files it must not park; reading at an offset.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/win32/Win32File.h"
#include "core/win32/Win32FileManager.h"
#include "tests/support/TempDir.h"
#include "tests/win32/TestApplication.h"

namespace {

// Each test gets its own temporary directory and manager; members are built in declaration order,
// so application_ exists before manager_ takes its address.
class FileManagerPool : public testing::Test {
   protected:
    std::unique_ptr<File> Open(const std::string& name, int mode) {
        // A failed open yields an empty pointer, and destroying a File takes it out of the
        // manager's pool.
        return std::unique_ptr<File>(manager_.Open((dir_ / name).c_str(), mode));
    }
    // Reads up to count bytes in one call and trims the string to what came back; a negative
    // result becomes an empty string.
    std::string ReadAll(File* file, int count) {
        std::string text(static_cast<size_t>(count), '\0');
        std::int64_t n = file->Read(text.data(), count);
        text.resize(n < 0 ? 0 : static_cast<size_t>(n));
        return text;
    }

    TempDir dir_;
    TestApplication application_;
    Win32FileManager manager_{&application_};
};

TEST_F(FileManagerPool, ModePrecedence) {
    struct Case {
        int mode;
        bool exists_before;
        bool opens;
        const char* content_after;  // nullptr: no file
    } cases[] = {
        {0x01, false, false, nullptr},  // read: must exist
        {0x01, true, true, "old"},
        {0x12, false, true, ""},        // write + append creates
        {0x92, false, false, nullptr},  // must exist wins over append
        {0x0A, false, false, nullptr},  // truncate without create: must exist
        {0x0A, true, true, ""},
        {0x0E, false, true, ""},  // create + truncate
        {0x0E, true, true, ""},
        {0x26, true, false, "old"},  // exclusive fails on an existing file
        {0x26, false, true, ""},
        {0xA6, false, true, ""},    // exclusive wins over must exist
        {0x06, true, true, "old"},  // create without truncate keeps the content
        {0x8A, true, true, ""},
    };
    // Each row starts from no file or a file holding "old". Its content is checked after the file
    // is closed, and a null content_after requires that no file exists.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "mode " << std::hex << c.mode << " existing " << c.exists_before);
        std::string path = dir_ / "f";
        std::filesystem::remove(path);
        if (c.exists_before) dir_.Write("f", "old");
        std::unique_ptr<File> file = Open("f", c.mode);
        EXPECT_EQ(c.opens, file != nullptr) << manager_.Error().Text();
        // Closes the handle before the file is read back from disk.
        file.reset();
        if (c.content_after) {
            EXPECT_EQ(c.content_after, TempDir::Read(path));
        } else {
            EXPECT_FALSE(TempDir::Exists(path));
        }
    }
}

TEST_F(FileManagerPool, OpenFailureLeavesTheSystemText) {
    EXPECT_EQ(nullptr, Open("missing", 0x01));
    // The error is the system's text for the failed open, with no path added.
    EXPECT_STREQ("No such file or directory", manager_.Error().Text());
}

TEST_F(FileManagerPool, AppendStartsAtTheEnd) {
    dir_.Write("log", "12345");
    // Opened this way the file starts at its end, so position and length are both 5, and a second
    // open for writing appends after the existing bytes.
    std::unique_ptr<File> file = Open("log", 0x11);
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(5, file->Tell());
    EXPECT_EQ(5, file->Length());
    std::unique_ptr<File> writer = Open("log", 0x12);
    EXPECT_EQ(2, writer->Write("ab", 2));
    writer.reset();
    EXPECT_EQ("12345ab", TempDir::Read(dir_ / "log"));
}

TEST_F(FileManagerPool, NoLimitNeverParks) {
    std::unique_ptr<File> files[5];
    // With no handle limit set, every open stays active.
    for (int i = 0; i < 5; i++) files[i] = Open("f" + std::to_string(i), 0x06);
    EXPECT_EQ(5, manager_.ActiveCount());
    EXPECT_EQ(0, manager_.ParkedCount());
}

TEST_F(FileManagerPool, ParksTheOldestAndReopensAtItsPosition) {
    dir_.Write("one", "0123456789");
    dir_.Write("two", "abcdefghij");
    dir_.Write("three", "ABCDEFGHIJ");
    // With a limit of 2, opening the third parks the least recently used, one, whose position is 4
    // after reading 0123.
    manager_.SetHandleLimit(2);
    std::unique_ptr<File> one = Open("one", 0x01);
    std::unique_ptr<File> two = Open("two", 0x01);
    EXPECT_EQ("0123", ReadAll(one.get(), 4));
    std::unique_ptr<File> three = Open("three", 0x01);
    ASSERT_NE(nullptr, three);
    auto* first = static_cast<Win32File*>(one.get());
    auto* second = static_cast<Win32File*>(two.get());
    EXPECT_TRUE(first->IsParked());
    EXPECT_FALSE(second->IsParked());
    EXPECT_EQ(2, manager_.ActiveCount());
    // Reading the parked file reopens it where it was and parks the next oldest.
    EXPECT_EQ("4567", ReadAll(one.get(), 4));
    EXPECT_FALSE(first->IsParked());
    EXPECT_TRUE(second->IsParked());
    // Using two reopens it and parks three, now the least recently used.
    EXPECT_EQ("abc", ReadAll(two.get(), 3));
    EXPECT_TRUE(static_cast<Win32File*>(three.get())->IsParked());
    // Destroying files in either state takes them out of the pool.
    three.reset();
    // Only three was parked, so destroying it leaves none.
    EXPECT_EQ(0, manager_.ParkedCount());
}

TEST_F(FileManagerPool, RequestOverTheLimitFailsAndParksNothing) {
    manager_.SetHandleLimit(2);
    std::unique_ptr<File> a = Open("a", 0x06);
    std::unique_ptr<File> b = Open("b", 0x06);
    // Three handles can never be had under a limit of two, so the request fails instead of parking
    // the two open files.
    EXPECT_FALSE(manager_.RequestHandles(3));
    EXPECT_STREQ(
        "Simultaneous request for 3 file handles exceeds the maximum number of simultaneous "
        "file handles.",
        manager_.Error().Text());
    EXPECT_EQ(2, manager_.ActiveCount());
    EXPECT_EQ(0, manager_.ParkedCount());
}

TEST_F(FileManagerPool, ActivatingAnUnregisteredFileFails) {
    std::unique_ptr<File> file = Open("f", 0x46);  // unmanaged
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(0, manager_.ActiveCount());
    EXPECT_FALSE(manager_.Activate(file.get()));
    EXPECT_STREQ("Activation request for invalid or non-active file", manager_.Error().Text());
}

TEST_F(FileManagerPool, FilesHoldingLocksAreNeverParked) {
    manager_.SetHandleLimit(1);
    std::unique_ptr<File> locked = Open("locked", 0x06);
    ASSERT_TRUE(locked->Lock(File::kLockExclusive, 0, 10));
    // A file holding a lock cannot be deactivated, so under a limit of 1 opening other leaves it
    // active.
    EXPECT_FALSE(manager_.Deactivate(locked.get()));
    std::unique_ptr<File> other = Open("other", 0x06);
    ASSERT_NE(nullptr, other);
    EXPECT_FALSE(static_cast<Win32File*>(locked.get())->IsParked());
    // Once released, it may be parked again.
    ASSERT_TRUE(locked->Release(0, 10));
    std::unique_ptr<File> third = Open("third", 0x06);
    EXPECT_TRUE(static_cast<Win32File*>(locked.get())->IsParked());
}

TEST_F(FileManagerPool, ReopenRefusesAFileReplacedWhileParked) {
    dir_.Write("f", "original");
    std::unique_ptr<File> file = Open("f", 0x01);
    ASSERT_TRUE(manager_.Deactivate(file.get()));
    // While the file is parked, its path is renamed away and a new file renamed into place. The
    // reopen sees a different file, so it fails the read and leaves it parked.
    std::filesystem::rename(dir_ / "f", dir_ / "f.old");
    dir_.Write("f.new", "impostor");
    std::filesystem::rename(dir_ / "f.new", dir_ / "f");
    char buffer[8];
    EXPECT_EQ(-1, file->Read(buffer, sizeof buffer));
    EXPECT_STREQ("The file was replaced by another file while it was parked", file->Error().Text());
    EXPECT_EQ(1, manager_.ParkedCount());
}

TEST_F(FileManagerPool, ReopenOfADeletedFileGivesTheSystemText) {
    dir_.Write("f", "x");
    std::unique_ptr<File> file = Open("f", 0x01);
    ASSERT_TRUE(manager_.Deactivate(file.get()));
    std::filesystem::remove(dir_ / "f");
    // A call needing the handle reopens it first; with the file deleted, Length fails and carries
    // the system text.
    EXPECT_EQ(-1, file->Length());
    EXPECT_STREQ("No such file or directory", file->Error().Text());
}

TEST_F(FileManagerPool, DirectParkAndReopen) {
    dir_.Write("f", "0123456789");
    std::unique_ptr<File> file = Open("f", 0x01);
    // Parking and reopening directly keep the position: after seeking to 3 the next read gives
    // 345.
    EXPECT_EQ(3, file->Seek(3));
    file->Park();
    String error;
    ASSERT_TRUE(file->Reopen(error));
    EXPECT_EQ("345", ReadAll(file.get(), 3));
    EXPECT_EQ(1, manager_.ActiveCount());
}

TEST_F(FileManagerPool, ParkedMappingStaysReadable) {
    dir_.Write("f", "mapped content");
    std::unique_ptr<File> file = Open("f", 0x01);
    EXPECT_EQ(6, file->Seek(6));
    // The view is taken before parking and still holds the whole content; position 6 falls on the
    // space, so reading four bytes gives " con".
    const void* view = file->Map(0, -1);
    ASSERT_NE(nullptr, view);
    ASSERT_TRUE(manager_.Deactivate(file.get()));
    EXPECT_EQ(0, std::memcmp(view, "mapped content", 14));
    EXPECT_EQ(" con", ReadAll(file.get(), 4));
}

TEST_F(FileManagerPool, EmptyFileMapsToAnEmptyView) {
    dir_.Write("empty", "");
    std::unique_ptr<File> file = Open("empty", 0x01);
    // A zero-length file still gives a non-null view, which Unmap then releases.
    EXPECT_NE(nullptr, file->Map(0, -1));
    file->Unmap();
}

TEST_F(FileManagerPool, ReadAtReadsAtAnOffsetFromSeveralThreads) {
    std::string content;
    // Byte i is 'a' + i % 26, so a read from the wrong offset shows in the comparison.
    for (int i = 0; i < 100000; ++i) content += static_cast<char>('a' + i % 26);
    dir_.Write("f", content);
    std::unique_ptr<File> file = Open("f", 0x01);
    EXPECT_EQ(3, file->Seek(3));
    std::vector<std::string> pieces(8);
    std::vector<std::thread> readers;
    for (size_t t = 0; t < pieces.size(); ++t) {
        readers.emplace_back([&, t] {
            // Thread t reads 1500 bytes at t x 997 and then every 8 x 997 bytes. Together the
            // eight threads cover every multiple of 997, with overlapping pieces, and a mismatch
            // adds x to that thread's string.
            for (std::int64_t at = static_cast<std::int64_t>(t) * 997; at < 100000; at += 8 * 997) {
                std::string piece(1500, '\0');
                std::int64_t n = file->ReadAt(piece.data(), 1500, at);
                piece.resize(n < 0 ? 0 : static_cast<size_t>(n));
                if (piece != content.substr(static_cast<size_t>(at), 1500)) pieces[t] += "x";
            }
        });
    }
    for (std::thread& reader : readers) reader.join();
    for (const std::string& failures : pieces) EXPECT_EQ("", failures);
    // Short at the end, nothing past it, and the position left alone.
    char tail[8];
    EXPECT_EQ(2, file->ReadAt(tail, 8, 99998));
    EXPECT_EQ(0, file->ReadAt(tail, 8, 200000));
    EXPECT_EQ(-1, file->ReadAt(tail, 8, -1));
    EXPECT_STREQ("Invalid read offset", file->Error().Text());
    // Offset 3 holds 'a' + 3, so the plain read gives def.
    EXPECT_EQ("def", ReadAll(file.get(), 3));
    // A pipe cannot be read at an offset.
    std::string fifo = dir_ / "fifo";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    // Opening a FIFO for reading blocks until a writer opens it, so the writer runs on its own
    // thread before Open is called.
    std::thread writer([&] { std::ofstream(fifo) << "piped"; });
    std::unique_ptr<File> pipe(manager_.Open(fifo.c_str(), 0x01));
    ASSERT_NE(nullptr, pipe);
    EXPECT_EQ(-1, pipe->ReadAt(tail, 5, 0));
    EXPECT_STREQ("Illegal seek", pipe->Error().Text());
    // The failed ReadAt consumed nothing, so the ordinary read still gets all five bytes.
    EXPECT_EQ("piped", ReadAll(pipe.get(), 8));
    writer.join();
}

TEST_F(FileManagerPool, FileOperationsAndTheirFailures) {
    std::unique_ptr<File> file = Open("f", 0x07);
    EXPECT_EQ(5, file->Write(String("hello")));
    EXPECT_EQ(5, file->Length());
    EXPECT_EQ(0, file->Seek(0));
    // The read asks for 10 bytes but the file holds 5, so the result is hello.
    EXPECT_EQ("hello", ReadAll(file.get(), 10));
    bool is_directory = true;
    EXPECT_TRUE(file->IsDirectory(is_directory));
    EXPECT_FALSE(is_directory);
    std::int32_t id = -1;
    EXPECT_TRUE(file->OwnerID(id));
    // The owner and group reported are the process's effective IDs, since the process created the
    // file.
    EXPECT_EQ(static_cast<std::int32_t>(geteuid()), id);
    EXPECT_TRUE(file->GroupID(id));
    EXPECT_EQ(static_cast<std::int32_t>(getegid()), id);
    EXPECT_EQ(nullptr, file->Map(4096, 1));  // past the end
    EXPECT_STREQ("Invalid argument", file->Error().Text());
    std::unique_ptr<File> directory(manager_.Open(dir_.Path().c_str(), 0x01));
    ASSERT_NE(nullptr, directory);
    EXPECT_TRUE(directory->IsDirectory(is_directory));
    EXPECT_TRUE(is_directory);
}

}  // namespace

TEST_F(FileManagerPool, RequestForSeveralHandlesParksAsManyFiles) {
    manager_.SetHandleLimit(3);
    std::unique_ptr<File> files[3];
    for (int i = 0; i < 3; i++) files[i] = Open("f" + std::to_string(i), 0x06);
    // With three active under a limit of 3, asking for two handles parks the two least recently
    // used, leaving one active so two are free.
    EXPECT_TRUE(manager_.RequestHandles(2));
    EXPECT_EQ(1, manager_.ActiveCount());
    EXPECT_EQ(2, manager_.ParkedCount());
    EXPECT_TRUE(static_cast<Win32File*>(files[0].get())->IsParked());
    EXPECT_TRUE(static_cast<Win32File*>(files[1].get())->IsParked());
    EXPECT_FALSE(static_cast<Win32File*>(files[2].get())->IsParked());
}

TEST_F(FileManagerPool, ManyFilesComeAndGoInAnyOrder) {
    // A log may name thousands of sources; the pool keeps each in one list, whatever order
    // they are opened, used and closed in.
    manager_.SetHandleLimit(16);
    // With 1500 files and a limit of 16, 1484 are parked. Writing to every seventh reopens parked
    // files yet keeps 16 active, and resetting the even indexes leaves 750 in the pool.
    const int kFiles = 1500;
    std::vector<std::unique_ptr<File>> files;
    for (int i = 0; i < kFiles; i++) files.push_back(Open("f" + std::to_string(i), 0x06));
    EXPECT_EQ(16, manager_.ActiveCount());
    EXPECT_EQ(kFiles - 16, manager_.ParkedCount());
    for (int i = 0; i < kFiles; i += 7) EXPECT_EQ(1, files[i]->Write("x", 1));
    EXPECT_EQ(16, manager_.ActiveCount());
    for (int i = 0; i < kFiles; i += 2) files[i].reset();
    EXPECT_EQ(kFiles / 2, manager_.ActiveCount() + manager_.ParkedCount());
    files.clear();
    EXPECT_EQ(0, manager_.ActiveCount());
    EXPECT_EQ(0, manager_.ParkedCount());
}
