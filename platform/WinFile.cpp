// CreateFileA, CloseHandle, transfers, positions, sizes, file information and byte-range locks.
#include "platform/WinFile.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "platform/ErrorState.h"
#include "platform/FileTimeConversion.h"
#include "platform/Handle.h"
#include "platform/WinError.h"
#include "platform/WinFileInternal.h"

using platform_internal::DescriptorFromHandle;
using platform_internal::HandleFromDescriptor;
using platform_internal::SetErrorFromErrno;

namespace {

// Resolves a handle to its descriptor and records EBADF as the last error when there is none, so
// callers only have to return their failure value.
int DescriptorOrFail(HANDLE handle) {
    int fd = DescriptorFromHandle(handle);
    if (fd < 0) SetErrorFromErrno(EBADF);
    return fd;
}

BOOL Succeed() { return TRUE; }

// Must be called right after the failing call, before anything else can change errno.
BOOL FailWithErrno() {
    SetErrorFromErrno(errno);
    return FALSE;
}

// A descriptor of the name itself, one component below `directory`: a link is refused.
int OpenComponent(int directory, const char* name, int flags, mode_t permissions) {
    int fd;
    do {
        // O_NOFOLLOW refuses a link as the final name, except with O_PATH, which opens the link
        // itself; the walk below catches that case with fstat.
        fd = openat(directory, name, flags | O_NOFOLLOW | O_CLOEXEC, permissions);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The walk of OpenWithoutLinksAt without openat2: each directory on the way is opened as
// itself, and a link found anywhere ends the walk with ELOOP.
int OpenComponentsWithoutLinks(int directory, const char* name, int flags, mode_t permissions) {
    // Example: "a//b/c" opens "a" and then "b" with O_PATH, checks that each is a directory and
    // not a link, and opens "c" with the caller's flags relative to "b".
    std::string text(name);
    std::size_t start = 0;
    int current = -1;
    // An absolute name starts from the root directory, not from directory.
    if (!text.empty() && text[0] == '/') {
        current = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (current < 0) return -1;
    }
    // The directory the next component is looked up in: the last one opened here, or the caller's
    // until one has been opened.
    auto at = [&]() { return current >= 0 ? current : directory; };
    for (;;) {
        while (start < text.size() && text[start] == '/') start++;
        std::size_t end = text.find('/', start);
        if (end == std::string::npos) break;
        std::size_t next = end;
        while (next < text.size() && text[next] == '/') next++;
        // Example: for "a/b/" the loop stops with start at "b/", so "b/" is opened as the last
        // name with its trailing separator kept.
        if (next == text.size()) break;  // a trailing separator belongs to the last name
        std::string component = text.substr(start, end - start);
        int fd = OpenComponent(at(), component.c_str(), O_PATH, 0);
        struct stat status;
        int error = 0;
        if (fd < 0) {
            error = errno;
        } else if (fstat(fd, &status) != 0) {
            error = errno;
        } else if (S_ISLNK(status.st_mode)) {
            error = ELOOP;
        } else if (!S_ISDIR(status.st_mode)) {
            error = ENOTDIR;
        }
        if (error != 0) {
            if (fd >= 0) close(fd);
            // Every descriptor opened here is closed on every path; only the result of the final
            // open goes to the caller.
            if (current >= 0) close(current);
            errno = error;
            return -1;
        }
        if (current >= 0) close(current);
        current = fd;
        start = next;
    }
    // A name with no last component, such as "/" or "", opens "." in the directory reached.
    std::string last = start < text.size() ? text.substr(start) : std::string(".");
    int fd = OpenComponent(at(), last.c_str(), flags, permissions);
    // close may change errno, so the error of the final open is saved around it.
    int error = errno;
    if (current >= 0) close(current);
    errno = error;
    return fd;
}

}  // namespace

namespace platform_internal {

int OpenWithoutLinksAt(int directory, const char* name, int flags, mode_t permissions) {
    struct open_how how = {};
    // O_CLOEXEC is added as in the fallback; mode must be 0 unless the file can be created, since
    // openat2 rejects any other mode.
    how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
    how.mode = (flags & O_CREAT) ? permissions : 0;
    // RESOLVE_NO_SYMLINKS refuses a link in every component, not only the last, which matches the
    // fallback walk.
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    long fd;
    do {
        fd = syscall(SYS_openat2, directory, name, &how, sizeof how);
    } while (fd < 0 && errno == EINTR);
    // ENOSYS (a kernel without openat2) and EPERM (the call refused, for instance by a seccomp
    // filter) fall back to the walk; any other error goes to the caller.
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return static_cast<int>(fd);
    return OpenComponentsWithoutLinks(directory, name, flags, permissions);
}

bool OpenFlagsOf(DWORD access, DWORD disposition, int* result) {
    // Access with neither GENERIC_READ nor GENERIC_WRITE opens the file read-only.
    int flags = O_CLOEXEC | O_NOCTTY;
    bool readable = (access & GENERIC_READ) != 0;
    bool writable = (access & GENERIC_WRITE) != 0;
    if (readable && writable) {
        flags |= O_RDWR;
    } else if (writable) {
        flags |= O_WRONLY;
    } else {
        flags |= O_RDONLY;
    }
    switch (disposition) {
        case CREATE_NEW:
            flags |= O_CREAT | O_EXCL;
            break;
        case CREATE_ALWAYS:
            flags |= O_CREAT | O_TRUNC;
            break;
        case OPEN_EXISTING:
            break;
        case OPEN_ALWAYS:
            flags |= O_CREAT;
            break;
        case TRUNCATE_EXISTING:
            // Truncating a file opened read-only is refused here instead of being passed to open.
            if (!writable) {
                SetErrorFromErrno(EINVAL);
                return false;
            }
            flags |= O_TRUNC;
            break;
        default:
            SetErrorFromErrno(EINVAL);
            return false;
    }
    *result = flags;
    return true;
}

}  // namespace platform_internal

SECURITY_ATTRIBUTES* OwnerOnlySecurity() {
    // Its address is the marker: CreateFileA compares pointers, not contents, so a copy of this
    // structure gets the default 0666 (before the umask).
    static SECURITY_ATTRIBUTES owner_only{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
    return &owner_only;
}

HANDLE CreateFileA(const char* name, DWORD access, DWORD, SECURITY_ATTRIBUTES* security,
                   DWORD disposition, DWORD attributes, HANDLE) {
    int flags = 0;
    // The flags are checked before name, so a bad disposition is reported even when name is null.
    if (!platform_internal::OpenFlagsOf(access, disposition, &flags)) return INVALID_HANDLE_VALUE;
    if (name == nullptr) {
        SetErrorFromErrno(EINVAL);
        return INVALID_HANDLE_VALUE;
    }
    const mode_t permissions = security == OwnerOnlySecurity() ? 0600 : 0666;
    int fd;
    // FILE_FLAG_NO_SYMBOLIC_LINKS refuses a link anywhere in name; otherwise open follows links as
    // usual.
    if (attributes & FILE_FLAG_NO_SYMBOLIC_LINKS) {
        fd = platform_internal::OpenWithoutLinksAt(AT_FDCWD, name, flags, permissions);
    } else {
        do {
            fd = open(name, flags, permissions);
        } while (fd < 0 && errno == EINTR);
    }
    if (fd < 0) {
        SetErrorFromErrno(errno);
        return INVALID_HANDLE_VALUE;
    }
    return HandleFromDescriptor(fd);
}

BOOL CloseHandle(HANDLE handle) {
    int fd = DescriptorOrFail(handle);
    if (fd < 0) return FALSE;
    // The descriptor is released even when close reports an error, so it is never retried.
    if (close(fd) != 0 && errno != EINTR) return FailWithErrno();
    return Succeed();
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* read_count, OVERLAPPED* overlapped) {
    if (read_count) *read_count = 0;
    int fd = DescriptorOrFail(file);
    if (fd < 0) return FALSE;
    char* out = static_cast<char*>(buffer);
    // With an OVERLAPPED the read uses pread at its 64-bit offset and leaves the file position
    // alone; without one, read advances the position.
    off_t offset = 0;
    if (overlapped != nullptr) {
        offset = static_cast<off_t>((static_cast<std::uint64_t>(overlapped->OffsetHigh) << 32) |
                                    overlapped->Offset);
    }
    DWORD done = 0;
    while (done < count) {
        ssize_t n = overlapped != nullptr ? pread(fd, out + done, count - done, offset + done)
                                          : read(fd, out + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (read_count) *read_count = done;
            return FailWithErrno();
        }
        // End of file ends the loop with success and a smaller count, so a short read is not an
        // error.
        if (n == 0) break;
        done += static_cast<DWORD>(n);
    }
    if (read_count) *read_count = done;
    return Succeed();
}

HANDLE GetStdHandle(DWORD which) {
    switch (which) {
        case STD_INPUT_HANDLE:
            // Handles for the standard descriptors 0, 1 and 2; CloseHandle on one of them closes
            // that descriptor.
            return HandleFromDescriptor(0);
        case STD_OUTPUT_HANDLE:
            return HandleFromDescriptor(1);
        case STD_ERROR_HANDLE:
            return HandleFromDescriptor(2);
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
    }
}

BOOL WriteFile(HANDLE file, const void* data, DWORD count, DWORD* written, OVERLAPPED*) {
    if (written) *written = 0;
    int fd = DescriptorOrFail(file);
    if (fd < 0) return FALSE;
    const char* in = static_cast<const char*>(data);
    DWORD done = 0;
    while (done < count) {
        ssize_t n = write(fd, in + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (written) *written = done;
            return FailWithErrno();
        }
        // write may return a partial count; the loop goes on from where it stopped until all count
        // bytes are written or an error occurs.
        done += static_cast<DWORD>(n);
    }
    if (written) *written = done;
    return Succeed();
}

DWORD SetFilePointer(HANDLE file, LONG distance_low, LONG* distance_high, DWORD method) {
    int fd = DescriptorOrFail(file);
    if (fd < 0) return INVALID_SET_FILE_POINTER;
    std::int64_t distance;
    if (distance_high) {
        // Example: high 0xFFFFFFFF and low 0xFFFFFFF0 give -16; without distance_high, the 32-bit
        // low value is sign-extended.
        distance = static_cast<std::int64_t>(
            (static_cast<std::uint64_t>(static_cast<DWORD>(*distance_high)) << 32) |
            static_cast<DWORD>(distance_low));
    } else {
        distance = distance_low;
    }
    int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : SEEK_END;
    if (method > FILE_END) {
        SetErrorFromErrno(EINVAL);
        return INVALID_SET_FILE_POINTER;
    }
    off_t position = lseek(fd, static_cast<off_t>(distance), whence);
    if (position < 0) {
        SetErrorFromErrno(errno);
        return INVALID_SET_FILE_POINTER;
    }
    std::uint64_t value = static_cast<std::uint64_t>(position);
    // The new position is split into the caller's high word and the returned low word.
    if (distance_high) *distance_high = static_cast<LONG>(value >> 32);
    // The last error is cleared because a position whose low word equals INVALID_SET_FILE_POINTER
    // is valid; callers tell it from a failure with GetLastError.
    SetLastError(NO_ERROR);
    return static_cast<DWORD>(value);
}

BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size) {
    int fd = DescriptorOrFail(file);
    if (fd < 0) return FALSE;
    struct stat st;
    if (fstat(fd, &st) != 0) return FailWithErrno();
    size->QuadPart = st.st_size;
    return Succeed();
}

DWORD GetFileSize(HANDLE file, DWORD* size_high) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size)) return INVALID_FILE_SIZE;
    std::uint64_t value = static_cast<std::uint64_t>(size.QuadPart);
    if (size_high) *size_high = static_cast<DWORD>(value >> 32);
    // A size whose low word equals INVALID_FILE_SIZE is valid, so the last error is cleared to
    // tell it from a failure.
    SetLastError(NO_ERROR);
    return static_cast<DWORD>(value);
}

BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* info) {
    int fd = DescriptorOrFail(file);
    if (fd < 0) return FALSE;
    struct stat st;
    if (fstat(fd, &st) != 0) return FailWithErrno();
    using platform_internal::FileTimeFromTimespec;
    DWORD attributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
    // The file is read-only when the owner write bit is clear; FILE_ATTRIBUTE_NORMAL is used only
    // when no other attribute applies.
    if ((st.st_mode & S_IWUSR) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
    info->dwFileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
    // stat has no creation time, so the modification time is reported in its place.
    info->ftCreationTime = FileTimeFromTimespec(st.st_mtim);
    info->ftLastAccessTime = FileTimeFromTimespec(st.st_atim);
    info->ftLastWriteTime = FileTimeFromTimespec(st.st_mtim);
    std::uint64_t device = static_cast<std::uint64_t>(st.st_dev);
    // The 64-bit device number is folded into 32 bits by XOR of its halves, so two devices can
    // share a serial.
    info->dwVolumeSerialNumber = static_cast<DWORD>(device ^ (device >> 32));
    std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
    info->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    info->nFileSizeLow = static_cast<DWORD>(size);
    info->nNumberOfLinks = static_cast<DWORD>(st.st_nlink);
    std::uint64_t inode = static_cast<std::uint64_t>(st.st_ino);
    info->nFileIndexHigh = static_cast<DWORD>(inode >> 32);
    info->nFileIndexLow = static_cast<DWORD>(inode);
    return Succeed();
}

BOOL GetFileOwner(HANDLE file, DWORD* owner, DWORD* group) {
    int fd = DescriptorOrFail(file);
    if (fd < 0) return FALSE;
    struct stat st;
    if (fstat(fd, &st) != 0) return FailWithErrno();
    *owner = static_cast<DWORD>(st.st_uid);
    *group = static_cast<DWORD>(st.st_gid);
    return Succeed();
}

namespace {

// Fills `lock` for the range; false when the range is empty (nothing to lock).
bool DescribeRange(std::uint64_t offset, std::uint64_t length, short type, struct flock* lock) {
    // A zero length locks nothing, and the callers then report success without calling fcntl.
    if (length == 0) return false;
    *lock = {};
    lock->l_type = type;
    lock->l_whence = SEEK_SET;
    constexpr std::uint64_t kLargest = static_cast<std::uint64_t>(INT64_MAX);
    // Offsets past INT64_MAX are clamped so that l_start cannot become negative.
    if (offset > kLargest) offset = kLargest;
    lock->l_start = static_cast<off_t>(offset);
    // A range past the largest offset becomes "to infinity", which fcntl writes as length 0.
    lock->l_len = length > kLargest - offset ? 0 : static_cast<off_t>(length);
    return true;
}

// Example: high 1 and low 2 give 0x100000002.
std::uint64_t Join(DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; }

}  // namespace

BOOL LockFileEx(HANDLE file, DWORD flags, DWORD, DWORD length_low, DWORD length_high,
                OVERLAPPED* overlapped) {
    int fd = DescriptorOrFail(file);
    if (fd < 0) return FALSE;
    // The start of the range is read from overlapped, so one is required.
    if (overlapped == nullptr) {
        SetErrorFromErrno(EINVAL);
        return FALSE;
    }
    struct flock lock;
    short type = (flags & LOCKFILE_EXCLUSIVE_LOCK) ? F_WRLCK : F_RDLCK;
    if (!DescribeRange(Join(overlapped->OffsetHigh, overlapped->Offset),
                       Join(length_high, length_low), type, &lock)) {
        return Succeed();
    }
    // Open-file-description locks belong to the open file, not the process, and are released when
    // its last descriptor is closed; without LOCKFILE_FAIL_IMMEDIATELY the call waits for the
    // lock.
    int command = (flags & LOCKFILE_FAIL_IMMEDIATELY) ? F_OFD_SETLK : F_OFD_SETLKW;
    while (fcntl(fd, command, &lock) != 0) {
        if (errno == EINTR) continue;
        // A lock held elsewhere becomes ERROR_LOCK_VIOLATION with EAGAIN, whichever of the two
        // errors fcntl reported.
        if (errno == EAGAIN || errno == EACCES) {
            platform_internal::SetErrorWithErrno(ERROR_LOCK_VIOLATION, EAGAIN);
            return FALSE;
        }
        return FailWithErrno();
    }
    return Succeed();
}

BOOL UnlockFile(HANDLE file, DWORD offset_low, DWORD offset_high, DWORD length_low,
                DWORD length_high) {
    int fd = DescriptorOrFail(file);
    if (fd < 0) return FALSE;
    struct flock lock;
    if (!DescribeRange(Join(offset_high, offset_low), Join(length_high, length_low), F_UNLCK,
                       &lock)) {
        return Succeed();
    }
    // Unlocking never waits, so the non-blocking command is used; only EINTR is retried.
    while (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        if (errno != EINTR) return FailWithErrno();
    }
    return Succeed();
}
