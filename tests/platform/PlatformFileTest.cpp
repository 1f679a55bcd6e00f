// Open files: creation dispositions, transfers, positions, sizes, byte-range locks, mappings.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>

#include "platform/WinError.h"
#include "platform/WinFile.h"
#include "tests/support/TempDir.h"

namespace {

// Both share modes are granted so a test can hold several handles on one file, as the lock test
// does.
HANDLE Open(const std::string& path, DWORD access, DWORD disposition) {
    return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The string is cut at the returned length, so a failed FormatMessageA gives an empty string. The
// message test expects no line end in the text.
std::string LastText() {
    char buffer[512];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, GetLastError(), 0, buffer,
                                  sizeof buffer, nullptr);
    return std::string(buffer, length);
}

TEST(PlatformFile, CreationDispositions) {
    struct Case {
        DWORD disposition;
        bool exists_before;
        bool opens;
        DWORD error;
        const char* content_after;  // nullptr: no file
    } cases[] = {
        {CREATE_NEW, false, true, 0, ""},
        {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
        {CREATE_ALWAYS, false, true, 0, ""},
        {CREATE_ALWAYS, true, true, 0, ""},
        {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
        {OPEN_EXISTING, true, true, 0, "old"},
        {OPEN_ALWAYS, false, true, 0, ""},
        {OPEN_ALWAYS, true, true, 0, "old"},
        {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
        {TRUNCATE_EXISTING, true, true, 0, ""},
    };
    for (const Case& c : cases) {
        // The trace packs the disposition with the exists flag in its last digit (10 × disposition
        // + 1 when the file existed), so a failure names its row.
        SCOPED_TRACE(c.disposition * 10 + c.exists_before);
        // A fresh directory for each row keeps the rows independent of one another.
        TempDir dir;
        std::string path = dir / "f";
        if (c.exists_before) dir.Write("f", "old");
        HANDLE h = Open(path, GENERIC_READ | GENERIC_WRITE, c.disposition);
        EXPECT_EQ(c.opens, h != INVALID_HANDLE_VALUE);
        if (h != INVALID_HANDLE_VALUE) {
            EXPECT_TRUE(CloseHandle(h));
        } else {
            // The error is compared only when the open failed.
            EXPECT_EQ(c.error, GetLastError());
        }
        // Content is read after the handle is closed; CREATE_ALWAYS and TRUNCATE_EXISTING turn
        // "old" into "", and a nullptr row requires that the failed open created nothing.
        if (c.content_after) {
            EXPECT_EQ(c.content_after, TempDir::Read(path));
        } else {
            EXPECT_FALSE(TempDir::Exists(path));
        }
    }
}

TEST(PlatformFile, TruncateNeedsWriteAccess) {
    TempDir dir;
    std::string path = dir.Write("f", "keep");
    // TRUNCATE_EXISTING with read access only is refused as a bad parameter, and the file keeps
    // its bytes.
    EXPECT_EQ(INVALID_HANDLE_VALUE, Open(path, GENERIC_READ, TRUNCATE_EXISTING));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
    EXPECT_EQ("keep", TempDir::Read(path));
}

TEST(PlatformFile, ErrorTextIsTheSystemTextWithoutLineEnd) {
    TempDir dir;
    EXPECT_EQ(INVALID_HANDLE_VALUE, Open(dir / "missing", GENERIC_READ, OPEN_EXISTING));
    EXPECT_EQ("No such file or directory", LastText());
    // A missing parent directory still reports ERROR_FILE_NOT_FOUND. A regular file used as a
    // directory reports ERROR_PATH_NOT_FOUND with its own text.
    EXPECT_EQ(INVALID_HANDLE_VALUE, Open(dir / "missing/below", GENERIC_READ, OPEN_EXISTING));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
    std::string file = dir.Write("plain", "x");
    EXPECT_EQ(INVALID_HANDLE_VALUE, Open(file + "/below", GENERIC_READ, OPEN_EXISTING));
    EXPECT_EQ(ERROR_PATH_NOT_FOUND, GetLastError());
    EXPECT_EQ("Not a directory", LastText());
}

TEST(PlatformFile, ReadWriteAndPositions) {
    TempDir dir;
    HANDLE h = Open(dir / "f", GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    DWORD done = 0;
    EXPECT_TRUE(WriteFile(h, "hello world", 11, &done, nullptr));
    EXPECT_EQ(11u, done);
    // A zero move from FILE_CURRENT only queries the position, which is 11 after the write.
    EXPECT_EQ(11u, SetFilePointer(h, 0, nullptr, FILE_CURRENT));
    EXPECT_EQ(6u, SetFilePointer(h, 6, nullptr, FILE_BEGIN));
    // The buffer is zeroed because ReadFile writes no terminator, and EXPECT_STREQ needs one after
    // "world".
    char buffer[32] = {};
    EXPECT_TRUE(ReadFile(h, buffer, sizeof buffer, &done, nullptr));
    EXPECT_EQ(5u, done);
    EXPECT_STREQ("world", buffer);
    // At end of file the read still succeeds and reports zero bytes.
    EXPECT_TRUE(ReadFile(h, buffer, sizeof buffer, &done, nullptr));
    EXPECT_EQ(0u, done);  // end of file
    // Without a high part, -1 is a negative position, so it is refused rather than taken as
    // 0xFFFFFFFF.
    EXPECT_EQ(INVALID_SET_FILE_POINTER, SetFilePointer(h, -1, nullptr, FILE_BEGIN));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
    EXPECT_TRUE(CloseHandle(h));
}

TEST(PlatformFile, SixtyFourBitPositionsAndSizes) {
    TempDir dir;
    HANDLE h = Open(dir / "sparse", GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    // A position whose low part is all ones is a valid position, told apart by NO_ERROR.
    LONG high = 0;
    // With a high part of 0, the low -1 means position 0xFFFFFFFF.
    EXPECT_EQ(INVALID_SET_FILE_POINTER, SetFilePointer(h, -1, &high, FILE_BEGIN));
    EXPECT_EQ(NO_ERROR, GetLastError());
    // With high 1 and low 5 the position is 2^32 + 5; the low part is returned and high keeps 1.
    high = 1;
    EXPECT_EQ(5u, SetFilePointer(h, 5, &high, FILE_BEGIN));
    EXPECT_EQ(1, high);
    DWORD done = 0;
    // Writing one byte there makes the size 2^32 + 6, split as low 6 and high 1 by GetFileSize and
    // whole in GetFileSizeEx.
    EXPECT_TRUE(WriteFile(h, "z", 1, &done, nullptr));
    DWORD size_high = 0;
    EXPECT_EQ(6u, GetFileSize(h, &size_high));
    EXPECT_EQ(1u, size_high);
    LARGE_INTEGER size;
    EXPECT_TRUE(GetFileSizeEx(h, &size));
    EXPECT_EQ(0x100000006LL, size.QuadPart);
    EXPECT_TRUE(CloseHandle(h));
}

TEST(PlatformFile, InformationIdentifiesTheFile) {
    TempDir dir;
    dir.Write("a", "1");
    dir.Write("b", "22");
    HANDLE a1 = Open(dir / "a", GENERIC_READ, OPEN_EXISTING);
    HANDLE a2 = Open(dir / "a", GENERIC_READ, OPEN_EXISTING);
    HANDLE b = Open(dir / "b", GENERIC_READ, OPEN_EXISTING);
    BY_HANDLE_FILE_INFORMATION i1, i2, i3;
    ASSERT_TRUE(GetFileInformationByHandle(a1, &i1));
    ASSERT_TRUE(GetFileInformationByHandle(a2, &i2));
    ASSERT_TRUE(GetFileInformationByHandle(b, &i3));
    // Two handles on the same file share its index and volume serial, while another file's index
    // differs.
    EXPECT_EQ(i1.nFileIndexLow, i2.nFileIndexLow);
    EXPECT_EQ(i1.dwVolumeSerialNumber, i2.dwVolumeSerialNumber);
    EXPECT_NE(i1.nFileIndexLow, i3.nFileIndexLow);
    EXPECT_EQ(2u, i3.nFileSizeLow);
    EXPECT_EQ(FILE_ATTRIBUTE_NORMAL, i1.dwFileAttributes);
    for (HANDLE h : {a1, a2, b}) CloseHandle(h);
    // A directory opens with OPEN_EXISTING and GENERIC_READ, and its attributes carry the
    // directory bit.
    HANDLE d = Open(dir.Path(), GENERIC_READ, OPEN_EXISTING);
    ASSERT_TRUE(GetFileInformationByHandle(d, &i1));
    EXPECT_TRUE(i1.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    CloseHandle(d);
}

TEST(PlatformFile, ClosedOrBogusHandlesFail) {
    DWORD done;
    char c;
    EXPECT_FALSE(ReadFile(INVALID_HANDLE_VALUE, &c, 1, &done, nullptr));
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
    EXPECT_FALSE(CloseHandle(nullptr));
}

// Everything is zeroed except Offset, so OffsetHigh and hEvent are 0 and LockFileEx reads only the
// range start from it.
OVERLAPPED At(DWORD offset) {
    OVERLAPPED overlapped = {};
    overlapped.Offset = offset;
    return overlapped;
}

TEST(PlatformFile, ByteRangeLocksBelongToTheHandle) {
    TempDir dir;
    std::string path = dir.Write("f", "0123456789");
    HANDLE first = Open(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    HANDLE second = Open(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    OVERLAPPED at2 = At(2), at5 = At(5), at8 = At(8);
    const DWORD kTry = LOCKFILE_FAIL_IMMEDIATELY;
    ASSERT_TRUE(LockFileEx(first, LOCKFILE_EXCLUSIVE_LOCK | kTry, 0, 4, 0, &at2));  // 2..5
    // Byte 5 lies inside first's exclusive range 2..5, so even a shared lock on it from another
    // handle fails at once.
    EXPECT_FALSE(LockFileEx(second, kTry, 0, 1, 0, &at5));
    EXPECT_EQ(ERROR_LOCK_VIOLATION, GetLastError());
    // Bytes 8..9 do not overlap 2..5, so second's exclusive lock is granted.
    EXPECT_TRUE(LockFileEx(second, LOCKFILE_EXCLUSIVE_LOCK | kTry, 0, 2, 0, &at8));
    // Shared locks share; an exclusive one is refused while they are held.
    EXPECT_TRUE(UnlockFile(first, 2, 0, 4, 0));
    EXPECT_TRUE(LockFileEx(first, kTry, 0, 4, 0, &at2));
    EXPECT_TRUE(LockFileEx(second, kTry, 0, 4, 0, &at2));
    // second itself holds a shared lock on byte 5, but first's shared lock still blocks the
    // exclusive one.
    EXPECT_FALSE(LockFileEx(second, LOCKFILE_EXCLUSIVE_LOCK | kTry, 0, 1, 0, &at5));
    // Closing the handle drops its locks.
    CloseHandle(first);
    // second's own shared lock survives first's close and has to be released here before the
    // exclusive lock at 2 is granted.
    EXPECT_TRUE(UnlockFile(second, 2, 0, 4, 0));
    EXPECT_TRUE(LockFileEx(second, LOCKFILE_EXCLUSIVE_LOCK | kTry, 0, 4, 0, &at2));
    // A whole-file range in the Windows idiom (all ones) is accepted.
    OVERLAPPED at0 = At(0);
    HANDLE third = Open(path, GENERIC_READ, OPEN_EXISTING);
    // second still holds exclusive locks on 2..5 and 8..9, so third's whole-file shared lock fails
    // until second is closed.
    EXPECT_FALSE(LockFileEx(third, kTry, 0, 0xFFFFFFFF, 0xFFFFFFFF, &at0));
    CloseHandle(second);
    EXPECT_TRUE(LockFileEx(third, kTry, 0, 0xFFFFFFFF, 0xFFFFFFFF, &at0));
    CloseHandle(third);
}

TEST(PlatformFile, MappingsAreReadOnlyViews) {
    TempDir dir;
    std::string path = dir.Write("f", "mapped text");
    HANDLE h = Open(path, GENERIC_READ, OPEN_EXISTING);
    // A maximum size of 0,0 sizes the mapping to the file.
    HANDLE mapping = CreateFileMappingA(h, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(nullptr, mapping);
    // A view length of 0 maps to the end of the mapping, while part covers only the first 6 bytes.
    const void* whole = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    const void* part = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 6);
    ASSERT_NE(nullptr, whole);
    ASSERT_NE(nullptr, part);
    // The views outlive both handles.
    CloseHandle(mapping);
    CloseHandle(h);
    EXPECT_EQ(0, std::memcmp(whole, "mapped text", 11));
    EXPECT_EQ(0, std::memcmp(part, "mapped", 6));
    EXPECT_TRUE(UnmapViewOfFile(whole));
    EXPECT_TRUE(UnmapViewOfFile(part));
    // A second unmap of the same address fails.
    EXPECT_FALSE(UnmapViewOfFile(part));
}

// Unlocking pages of a view takes them out of memory; reading them again gives the same bytes.
TEST(PlatformFile, UnlockedViewPagesReadTheSame) {
    TempDir dir;
    std::string text;
    // The text is made of growing numbers up to at least 300000 bytes, so the view spans many
    // pages and each offset holds different bytes.
    for (int i = 0; text.size() < 300000; ++i) text += std::to_string(i) + ",";
    std::string path = dir.Write("f", text);
    HANDLE h = Open(path, GENERIC_READ, OPEN_EXISTING);
    HANDLE mapping = CreateFileMappingA(h, nullptr, PAGE_READONLY, 0, 0, nullptr);
    const char* view = static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(nullptr, view);
    CloseHandle(mapping);
    CloseHandle(h);
    ASSERT_EQ(0, std::memcmp(view, text.data(), text.size()));
    // An unaligned range in the middle of the view is accepted.
    EXPECT_TRUE(VirtualUnlock(view + 100, 200000));
    EXPECT_TRUE(VirtualUnlock(view, text.size()));
    EXPECT_EQ(0, std::memcmp(view, text.data(), text.size()));
    // Only ranges inside a view.
    EXPECT_FALSE(VirtualUnlock(view + 1, text.size()));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
    // Heap memory of the string is not a view, so it is refused, and after the unmap the view's
    // own address is refused as well.
    EXPECT_FALSE(VirtualUnlock(text.data(), 10));
    EXPECT_TRUE(UnmapViewOfFile(view));
    EXPECT_FALSE(VirtualUnlock(view, 10));
}

TEST(PlatformFile, MappingRefusesWhatItCannotShow) {
    TempDir dir;
    std::string path = dir.Write("f", "short");
    HANDLE h = Open(path, GENERIC_READ, OPEN_EXISTING);
    // The requested maximum of 100 bytes exceeds the 5-byte file, and a read-only mapping cannot
    // grow the file, so no mapping is made.
    EXPECT_EQ(nullptr, CreateFileMappingA(h, nullptr, PAGE_READONLY, 0, 100, nullptr));
    HANDLE mapping = CreateFileMappingA(h, nullptr, PAGE_READONLY, 0, 0, nullptr);
    EXPECT_EQ(nullptr, MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 6));    // past the end
    // Offset 100 is not on an allocation boundary; the error check that follows belongs to this
    // call.
    EXPECT_EQ(nullptr, MapViewOfFile(mapping, FILE_MAP_READ, 0, 100, 0));  // unaligned
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
    CloseHandle(mapping);
    CloseHandle(h);
}

TEST(PlatformFile, EmptyFilesMapToAnEmptyView) {
    TempDir dir;
    std::string path = dir.Write("empty", "");
    HANDLE h = Open(path, GENERIC_READ, OPEN_EXISTING);
    HANDLE mapping = CreateFileMappingA(h, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(nullptr, mapping);
    // An empty file still yields a non-null view that unmaps normally.
    const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    EXPECT_NE(nullptr, view);
    EXPECT_TRUE(UnmapViewOfFile(view));
    CloseHandle(mapping);
    CloseHandle(h);
}

TEST(PlatformFile, FileTimesRoundTrip) {
    TempDir dir;
    HANDLE h = Open(dir / "f", GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
    // 2001-09-09 01:46:40 UTC in 100-nanosecond ticks since 1601.
    const unsigned long long ticks = 1000000000ULL * 10000000ULL + 116444736000000000ULL;
    // FILETIME holds the value split into its low and high 32 bits.
    FILETIME set = {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    // A null creation time leaves it unchanged, while access and write are both set.
    ASSERT_TRUE(SetFileTime(h, nullptr, &set, &set));
    FILETIME access, write;
    ASSERT_TRUE(GetFileTime(h, nullptr, &access, &write));
    EXPECT_EQ(set.dwLowDateTime, write.dwLowDateTime);
    EXPECT_EQ(set.dwHighDateTime, write.dwHighDateTime);
    EXPECT_EQ(set.dwLowDateTime, access.dwLowDateTime);
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    unsigned long long now_ticks =
        (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    // Subtracting the same 1601-to-1970 offset and dividing by 10^7 gives Unix seconds, so the
    // system clock can be compared with time() to within 2 seconds.
    long long now_seconds = static_cast<long long>((now_ticks - 116444736000000000ULL) / 10000000);
    EXPECT_NEAR(static_cast<double>(time(nullptr)), static_cast<double>(now_seconds), 2.0);
    CloseHandle(h);
}

}  // namespace
