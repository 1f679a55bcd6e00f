// Win32FileManager: the absolute operations on single paths.
#include <cstdint>

#include "core/win32/Win32FileManager.h"
#include "platform/WinError.h"
#include "platform/WinFile.h"
#include "platform/WinFileAt.h"

namespace {

// 100-nanosecond intervals between 1601-01-01 and 1970-01-01, and per second.
constexpr std::int64_t kFileTimeEpochOffset = 116444736000000000LL;
constexpr std::int64_t kTicksPerSecond = 10000000;

std::int64_t SecondsFromFileTime(const FILETIME& time) {
    std::int64_t ticks = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    return (ticks - kFileTimeEpochOffset) / kTicksPerSecond;
}

FILETIME FileTimeFromSeconds(std::int64_t seconds) {
    std::uint64_t ticks =
        static_cast<std::uint64_t>(seconds * kTicksPerSecond + kFileTimeEpochOffset);
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// Permission bits reported for directories and other files, writable and read-only.
constexpr std::int32_t kDirectoryMode = 04777;
constexpr std::int32_t kReadOnlyDirectoryMode = 04555;
constexpr std::int32_t kFileMode = 0666;
constexpr std::int32_t kReadOnlyFileMode = 0444;
constexpr std::int32_t kOwnerWrite = 0200;
// Added for a name that is a symbolic link (a reparse point): the POSIX type bits of a link.
constexpr std::int32_t kSymbolicLinkMode = 0120000;
// Added for a name that leads to a device, FIFO or socket, also through a link: the POSIX type
// bits of a character device stand for all of them, which opening could block or disturb.
constexpr std::int32_t kSpecialFileMode = 020000;

}  // namespace

bool Win32FileManager::Delete(const char* path) {
    return DeleteFileA(path) ? true : FailWithSystemError();
}

bool Win32FileManager::Copy(const char* from, const char* to) {
    return CopyFileA(from, to, FALSE) ? true : FailWithSystemError();
}

bool Win32FileManager::Rename(const char* from, const char* to) {
    // Linux lets a rename replace a target that is open elsewhere, so an access-denied failure
    // is a real permission problem and waiting for the target to be released would never end.
    if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) return true;
    return FailWithSystemError();
}

bool Win32FileManager::TouchHandle(void* handle) {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    bool ok = SetFileTime(handle, nullptr, &now, &now);
    if (!ok) FailWithSystemError();
    CloseHandle(handle);
    return ok;
}

bool Win32FileManager::SetHandleTime(void* handle, std::int64_t seconds) {
    FILETIME time = FileTimeFromSeconds(seconds);
    bool ok = SetFileTime(handle, nullptr, &time, &time);
    if (!ok) FailWithSystemError();
    CloseHandle(handle);
    return ok;
}

bool Win32FileManager::HandleTime(void* handle, std::int64_t& seconds) {
    FILETIME write;
    bool ok = GetFileTime(handle, nullptr, nullptr, &write);
    if (ok) {
        seconds = SecondsFromFileTime(write);
    } else {
        FailWithSystemError();
    }
    CloseHandle(handle);
    return ok;
}

bool Win32FileManager::ExistsFromError(bool& exists) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
        exists = false;
        return true;
    }
    return FailWithSystemError();
}

bool Win32FileManager::ModeFromAttributes(std::uint32_t attributes, std::int32_t& mode) {
    bool read_only = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        mode = read_only ? kReadOnlyDirectoryMode : kDirectoryMode;
    } else {
        mode = read_only ? kReadOnlyFileMode : kFileMode;
    }
    // What opening the name would reach comes first: a link to a FIFO is as dangerous as one.
    if (attributes & FILE_ATTRIBUTE_DEVICE) {
        mode |= kSpecialFileMode;
    } else if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        mode |= kSymbolicLinkMode;
    }
    return true;
}

std::uint32_t Win32FileManager::ChangedAttributes(std::uint32_t attributes, std::int32_t mode) {
    if (mode & kOwnerWrite) return attributes & ~FILE_ATTRIBUTE_READONLY;
    return attributes | FILE_ATTRIBUTE_READONLY;
}

bool Win32FileManager::TouchFile(const char* path) {
    if (!RequestHandles(1)) return false;
    HANDLE handle = OpenBriefly(path, true, true);
    return handle != nullptr && TouchHandle(handle);
}

bool Win32FileManager::Exists(const char* path, bool& exists) {
    if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) {
        exists = true;
        return true;
    }
    return ExistsFromError(exists);
}

bool Win32FileManager::Size(const char* path, std::int64_t& size) {
    // Examined, not opened: a FIFO or device is refused with a text instead of waited on.
    LARGE_INTEGER value;
    if (!GetFileSizeByName(path, &value)) return FailWithSystemError();
    size = value.QuadPart;
    return true;
}

bool Win32FileManager::IsDirectory(const char* path, bool& is_directory) {
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return FailWithSystemError();
    is_directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return true;
}

bool Win32FileManager::SetTime(const char* path, std::int64_t seconds) {
    if (!RequestHandles(1)) return false;
    HANDLE handle = OpenBriefly(path, true, false);
    return handle != nullptr && SetHandleTime(handle, seconds);
}

bool Win32FileManager::Time(const char* path, std::int64_t& seconds) {
    if (!RequestHandles(1)) return false;
    HANDLE handle = OpenBriefly(path, false, false);
    return handle != nullptr && HandleTime(handle, seconds);
}

bool Win32FileManager::MakeDirectory(const char* path) {
    return CreateDirectoryA(path, nullptr) ? true : FailWithSystemError();
}

bool Win32FileManager::RemoveDirectory(const char* path) {
    return RemoveDirectoryA(path) ? true : FailWithSystemError();
}

bool Win32FileManager::Mode(const char* path, std::int32_t& mode) {
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return FailWithSystemError();
    return ModeFromAttributes(attributes, mode);
}

bool Win32FileManager::ChangeMode(const char* path, std::int32_t mode) {
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return FailWithSystemError();
    return SetFileAttributesA(path, ChangedAttributes(attributes, mode)) ? true
                                                                         : FailWithSystemError();
}
