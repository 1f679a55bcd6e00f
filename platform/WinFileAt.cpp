// Windows-shaped file calls on (directory descriptor, name) places, and the copy and move that
// the path forms of platform/WinPath.cpp share with them.
#include "platform/WinFileAt.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/CopyIntoFile.h"
#include "platform/ErrorState.h"
#include "platform/Handle.h"
#include "platform/PathBeneath.h"
#include "platform/WinError.h"
#include "platform/WinFile.h"
#include "platform/WinFileInternal.h"

using platform_internal::HandleFromDescriptor;
using platform_internal::SetErrorFromErrno;

namespace {

constexpr const char* kNotAFile = "The specified path names a FIFO, socket or device";

BOOL FailWithErrno() {
    SetErrorFromErrno(errno);
    return FALSE;
}

BOOL FailWithError(int error) {
    SetErrorFromErrno(error);
    return FALSE;
}

bool IsFileOrDirectory(mode_t mode) { return S_ISREG(mode) || S_ISDIR(mode); }

// Opens without waiting for a peer (a FIFO, a device); a regular file or directory is then
// switched back to blocking transfers, which for them never wait anyway.
int OpenNonBlocking(int directory, const char* name, int flags, mode_t mode) {
    int fd;
    do {
        fd = openat(directory, name, flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    struct stat status;
    if (fstat(fd, &status) == 0 && IsFileOrDirectory(status.st_mode)) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    return fd;
}

// Opens and examines: the descriptor with `*status` filled, or -1 with errno set.
int OpenExamined(int directory, const char* name, int flags, mode_t mode, struct stat* status) {
    int fd = (flags & O_PATH) != 0 ? openat(directory, name, flags | O_CLOEXEC)
                                   : OpenNonBlocking(directory, name, flags, mode);
    if (fd < 0 || fstat(fd, status) == 0) return fd;
    int error = errno;
    close(fd);
    errno = error;
    return -1;
}

// Copies the bytes of `source` into the regular file `target` (CopyIntoFile: locked, room taken
// first, signals held); records the failure's text.
bool CopyInto(int source, int target) {
    std::string error;
    if (CopyIntoFile(source, target, nullptr, &error)) return true;
    if (errno == ETIMEDOUT) {
        platform_internal::SetErrorWithText(ERROR_LOCK_VIOLATION, kLockTimedOut);
    } else {
        SetErrorFromErrno(errno);
    }
    return false;
}

// Closes both descriptors and records the error `error` (an errno value).
BOOL CloseBoth(int a, int b, int error) {
    close(a);
    close(b);
    return FailWithError(error);
}

// Moves a symbolic link across file systems as the link it is: a new link with the same target.
BOOL MoveLinkAcross(int from_directory, const char* from, int to_directory, const char* to,
                    bool replace) {
    char target[PATH_MAX];
    ssize_t length = readlinkat(from_directory, from, target, sizeof target - 1);
    if (length < 0) return FailWithErrno();
    target[length] = '\0';
    if (replace && unlinkat(to_directory, to, 0) != 0 && errno != ENOENT) return FailWithErrno();
    if (symlinkat(target, to_directory, to) != 0) return FailWithErrno();
    if (unlinkat(from_directory, from, 0) != 0) return FailWithErrno();
    return TRUE;
}

// Moves by copying, for a move across file systems; the source is deleted only after the copy
// is complete. A symbolic link moves as a link: its target's contents are never copied.
BOOL CopyThenDelete(int from_directory, const char* from, int to_directory, const char* to,
                    bool replace, bool follow) {
    struct stat status;
    if (fstatat(from_directory, from, &status, AT_SYMLINK_NOFOLLOW) != 0) return FailWithErrno();
    if (S_ISLNK(status.st_mode)) {
        return MoveLinkAcross(from_directory, from, to_directory, to, replace);
    }
    if (!platform_internal::CopyFileBetween(from_directory, from, to_directory, to,
                                            replace ? FALSE : TRUE, follow)) {
        return FALSE;
    }
    if (unlinkat(from_directory, from, 0) != 0) return FailWithErrno();
    return TRUE;
}

BOOL RecordExists() {
    platform_internal::SetErrorWithErrno(ERROR_ALREADY_EXISTS, EEXIST);
    return FALSE;
}

// A move that fails when `to` exists, for file systems without RENAME_NOREPLACE: the link fails
// when the name is taken, so no existing file is ever replaced.
BOOL MoveByLink(int from_directory, const char* from, int to_directory, const char* to, DWORD flags,
                bool follow) {
    if (linkat(from_directory, from, to_directory, to, 0) != 0) {
        if (errno == EEXIST) return RecordExists();
        if (errno == EXDEV && (flags & MOVEFILE_COPY_ALLOWED)) {
            return CopyThenDelete(from_directory, from, to_directory, to, false, follow);
        }
        return FailWithErrno();
    }
    if (unlinkat(from_directory, from, 0) != 0) {
        int error = errno;
        unlinkat(to_directory, to, 0);
        return FailWithError(error);
    }
    return TRUE;
}

}  // namespace

namespace platform_internal {

BOOL CopyFileBetween(int from_directory, const char* from, int to_directory, const char* to,
                     BOOL fail_if_exists, bool follow) {
    int no_follow = follow ? 0 : O_NOFOLLOW;
    struct stat source_stat;
    int source = OpenExamined(from_directory, from, O_RDONLY | no_follow, 0, &source_stat);
    if (source < 0) return FailWithErrno();
    if (!S_ISREG(source_stat.st_mode)) {
        close(source);
        if (S_ISDIR(source_stat.st_mode)) return FailWithError(EISDIR);
        SetErrorWithText(ERROR_INVALID_PARAMETER, kNotAFile);
        return FALSE;
    }
    // A target made here takes the source's permission bits whole, the umask notwithstanding;
    // an existing one keeps its own.
    const mode_t permissions = source_stat.st_mode & 0777;
    int flags = O_WRONLY | no_follow;
    int target = OpenNonBlocking(to_directory, to, flags | O_CREAT | O_EXCL, permissions);
    bool created = target >= 0;
    if (!created && errno == EEXIST && !fail_if_exists) {
        target = OpenNonBlocking(to_directory, to, flags | O_CREAT, permissions);
    }
    if (created && fchmod(target, permissions) != 0) return CloseBoth(source, target, errno);
    if (target < 0) {
        int error = errno;
        close(source);
        return FailWithError(error);
    }
    struct stat target_stat;
    if (fstat(target, &target_stat) != 0) return CloseBoth(source, target, errno);
    if (!S_ISREG(target_stat.st_mode)) {
        close(source);
        close(target);
        SetErrorWithText(ERROR_INVALID_PARAMETER, kNotAFile);
        return FALSE;
    }
    // Truncating the target first would destroy a source that is the same file.
    if (target_stat.st_dev == source_stat.st_dev && target_stat.st_ino == source_stat.st_ino) {
        close(source);
        close(target);
        SetErrorWithText(ERROR_INVALID_PARAMETER, "Source and target are the same file");
        return FALSE;
    }
    if (!CopyInto(source, target)) {
        close(source);
        close(target);
        return FALSE;
    }
    timespec times[2] = {source_stat.st_atim, source_stat.st_mtim};
    if (futimens(target, times) != 0) return CloseBoth(source, target, errno);
    close(source);
    if (close(target) != 0 && errno != EINTR) return FailWithErrno();
    return TRUE;
}

BOOL MoveFileBetween(int from_directory, const char* from, int to_directory, const char* to,
                     DWORD flags, bool follow) {
    if (flags & MOVEFILE_REPLACE_EXISTING) {
        if (renameat(from_directory, from, to_directory, to) == 0) return TRUE;
        // A target that is a mount point (a bind-mounted single file, EBUSY) cannot be renamed
        // over, as a target on another file system cannot: it takes the bytes in place.
        if ((errno == EXDEV || errno == EBUSY) && (flags & MOVEFILE_COPY_ALLOWED)) {
            return CopyThenDelete(from_directory, from, to_directory, to, true, follow);
        }
        return FailWithErrno();
    }
    if (renameat2(from_directory, from, to_directory, to, RENAME_NOREPLACE) == 0) return TRUE;
    switch (errno) {
        case EEXIST:
            return RecordExists();
        case EINVAL:
        case ENOSYS:
        case EOPNOTSUPP:
            return MoveByLink(from_directory, from, to_directory, to, flags, follow);
        case EXDEV:
            if (flags & MOVEFILE_COPY_ALLOWED) {
                return CopyThenDelete(from_directory, from, to_directory, to, false, follow);
            }
            return FailWithErrno();
        default:
            return FailWithErrno();
    }
}

}  // namespace platform_internal

HANDLE CreateFileAt(int directory, const char* name, DWORD access, SECURITY_ATTRIBUTES* security,
                    DWORD disposition) {
    int flags = 0;
    if (!platform_internal::OpenFlagsOf(access, disposition, &flags)) return INVALID_HANDLE_VALUE;
    const mode_t permissions = security == OwnerOnlySecurity() ? 0600 : 0666;
    int fd = OpenNonBlocking(directory, name, flags | O_NOFOLLOW, permissions);
    if (fd < 0) {
        SetErrorFromErrno(errno);
        return INVALID_HANDLE_VALUE;
    }
    return HandleFromDescriptor(fd);
}

HANDLE ReopenFileBeneath(const BeneathRoot& root, const char* below, DWORD access) {
    int flags = 0;
    if (!platform_internal::OpenFlagsOf(access, OPEN_EXISTING, &flags)) {
        return INVALID_HANDLE_VALUE;
    }
    int fd = platform_internal::OpenWithoutLinksAt(root.Descriptor(), *below ? below : ".",
                                                   flags | O_NONBLOCK, 0);
    if (fd < 0) {
        SetErrorFromErrno(errno);
        return INVALID_HANDLE_VALUE;
    }
    struct stat status;
    if (fstat(fd, &status) == 0 && IsFileOrDirectory(status.st_mode)) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    return HandleFromDescriptor(fd);
}

BOOL DeleteFileAt(int directory, const char* name) {
    return unlinkat(directory, name, 0) == 0 ? TRUE : FailWithErrno();
}

BOOL RemoveDirectoryAt(int directory, const char* name) {
    return unlinkat(directory, name, AT_REMOVEDIR) == 0 ? TRUE : FailWithErrno();
}

BOOL CreateDirectoryAt(int directory, const char* name) {
    if (mkdirat(directory, name, 0777) == 0) return TRUE;
    return errno == EEXIST ? RecordExists() : FailWithErrno();
}

BOOL CreateSymbolicLinkAt(int directory, const char* name, const char* target) {
    return symlinkat(target, directory, name) == 0 ? TRUE : FailWithErrno();
}

BOOL CopyFileAt(int from_directory, const char* from, int to_directory, const char* to) {
    return platform_internal::CopyFileBetween(from_directory, from, to_directory, to, FALSE, false);
}

BOOL MoveFileAt(int from_directory, const char* from, int to_directory, const char* to,
                DWORD flags) {
    return platform_internal::MoveFileBetween(from_directory, from, to_directory, to, flags, false);
}

DWORD GetFileAttributesAt(int directory, const char* name) {
    struct stat status;
    if (fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        SetErrorFromErrno(errno);
        return INVALID_FILE_ATTRIBUTES;
    }
    if (S_ISLNK(status.st_mode)) return FILE_ATTRIBUTE_REPARSE_POINT;
    DWORD attributes = S_ISDIR(status.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
    if (!IsFileOrDirectory(status.st_mode)) attributes |= FILE_ATTRIBUTE_DEVICE;
    if ((status.st_mode & S_IWUSR) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
}

namespace {

// Changes the mode of the file the path descriptor `fd` (of `name` in `directory`) holds.
// fchmod refuses a path descriptor, but its /proc name leads to the very file it holds (as the
// C library's fchmodat does for AT_SYMLINK_NOFOLLOW). Without /proc a regular file or directory
// is opened again, without following a link, and changed when it is still the same file.
int ChangeModeOf(int fd, int directory, const char* name, const struct stat& status, mode_t mode) {
    char own[64];
    std::snprintf(own, sizeof own, "/proc/self/fd/%d", fd);
    if (chmod(own, mode) == 0) return 0;
    if (errno != ENOENT || !IsFileOrDirectory(status.st_mode)) return -1;
    int again = openat(directory, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (again < 0) return -1;
    struct stat now;
    int result = -1;
    if (fstat(again, &now) == 0 && now.st_dev == status.st_dev && now.st_ino == status.st_ino) {
        result = fchmod(again, mode);
    } else {
        errno = EAGAIN;
    }
    int error = errno;
    close(again);
    errno = error;
    return result;
}

}  // namespace

BOOL SetFileAttributesAt(int directory, const char* name, DWORD attributes) {
    // The mode is read and changed on one descriptor of the name itself.
    struct stat status;
    int fd = OpenExamined(directory, name, O_PATH | O_NOFOLLOW, 0, &status);
    if (fd < 0) return FailWithErrno();
    if (S_ISLNK(status.st_mode)) {
        close(fd);
        return FailWithError(ELOOP);
    }
    mode_t mode = status.st_mode & 07777;
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    } else {
        mode |= S_IWUSR;
    }
    int result = ChangeModeOf(fd, directory, name, status, mode);
    int error = errno;
    close(fd);
    return result == 0 ? TRUE : FailWithError(error);
}

namespace {

BOOL SizeFromStatus(const struct stat& status, LARGE_INTEGER* size) {
    if (!IsFileOrDirectory(status.st_mode)) {
        platform_internal::SetErrorWithText(ERROR_INVALID_PARAMETER, kNotAFile);
        return FALSE;
    }
    size->QuadPart = status.st_size;
    return TRUE;
}

}  // namespace

BOOL GetFileSizeAt(int directory, const char* name, LARGE_INTEGER* size) {
    struct stat status;
    if (fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return FailWithErrno();
    if (S_ISLNK(status.st_mode)) return FailWithError(ELOOP);
    return SizeFromStatus(status, size);
}

BOOL GetFileSizeByName(const char* name, LARGE_INTEGER* size) {
    struct stat status;
    if (stat(name, &status) != 0) return FailWithErrno();
    return SizeFromStatus(status, size);
}

BOOL GetFileIdentityAt(int directory, const char* name, std::uint64_t* device, std::uint64_t* file,
                       bool* is_directory) {
    struct stat status;
    if (fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return FailWithErrno();
    *device = static_cast<std::uint64_t>(status.st_dev);
    *file = static_cast<std::uint64_t>(status.st_ino);
    *is_directory = S_ISDIR(status.st_mode);
    return TRUE;
}

HANDLE FindFirstFileAt(int directory, const char* name, WIN32_FIND_DATAA* data) {
    int fd;
    do {
        fd = openat(directory, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        SetErrorFromErrno(errno);
        return INVALID_HANDLE_VALUE;
    }
    return platform_internal::FindFirstInDirectory(fd, data);
}
