// Operations on paths: delete, copy, move, attributes and directories.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/ErrorState.h"
#include "platform/WinError.h"
#include "platform/WinFile.h"

using platform_internal::SetErrorFromErrno;

namespace {

BOOL Succeed() { return TRUE; }

BOOL FailWithErrno() {
    SetErrorFromErrno(errno);
    return FALSE;
}

int OpenRetrying(const char* name, int flags, mode_t mode) {
    int fd;
    do {
        fd = open(name, flags | O_CLOEXEC | O_NOCTTY, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool CopyContents(int from, int to) {
    char buffer[65536];
    for (;;) {
        ssize_t n = read(from, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        ssize_t done = 0;
        while (done < n) {
            ssize_t w = write(to, buffer + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            done += w;
        }
    }
}

// Closes both descriptors and records the error `error` (an errno value).
BOOL CloseBoth(int a, int b, int error) {
    close(a);
    close(b);
    SetErrorFromErrno(error);
    return FALSE;
}

}  // namespace

BOOL DeleteFileA(const char* name) {
    if (unlink(name) != 0) return FailWithErrno();
    return Succeed();
}

BOOL CreateSymbolicLinkA(const char* link, const char* target, DWORD) {
    if (link == nullptr || target == nullptr) {
        SetErrorFromErrno(EINVAL);
        return FALSE;
    }
    if (symlink(target, link) != 0) return FailWithErrno();
    return Succeed();
}

BOOL CopyFileA(const char* from, const char* to, BOOL fail_if_exists) {
    int source = OpenRetrying(from, O_RDONLY, 0);
    if (source < 0) return FailWithErrno();
    struct stat source_stat;
    if (fstat(source, &source_stat) != 0) {
        int error = errno;
        close(source);
        SetErrorFromErrno(error);
        return FALSE;
    }
    if (S_ISDIR(source_stat.st_mode)) {
        close(source);
        SetErrorFromErrno(EISDIR);
        return FALSE;
    }
    int flags = O_WRONLY | O_CREAT | (fail_if_exists ? O_EXCL : 0);
    int target = OpenRetrying(to, flags, source_stat.st_mode & 0777);
    if (target < 0) {
        int error = errno;
        close(source);
        SetErrorFromErrno(error);
        return FALSE;
    }
    struct stat target_stat;
    if (fstat(target, &target_stat) != 0) return CloseBoth(source, target, errno);
    // Truncating the target first would destroy a source that is the same file.
    if (target_stat.st_dev == source_stat.st_dev && target_stat.st_ino == source_stat.st_ino) {
        close(source);
        close(target);
        platform_internal::SetErrorWithText(ERROR_INVALID_PARAMETER,
                                            "Source and target are the same file");
        return FALSE;
    }
    if (ftruncate(target, 0) != 0) return CloseBoth(source, target, errno);
    if (!CopyContents(source, target)) return CloseBoth(source, target, errno);
    timespec times[2] = {source_stat.st_atim, source_stat.st_mtim};
    if (futimens(target, times) != 0) return CloseBoth(source, target, errno);
    close(source);
    if (close(target) != 0 && errno != EINTR) return FailWithErrno();
    return Succeed();
}

namespace {

// Moves a symbolic link across file systems as the link it is: a new link with the same target.
BOOL MoveLinkAcross(const char* from, const char* to, bool replace, off_t size) {
    std::vector<char> target(static_cast<size_t>(size > 0 ? size : 0) + PATH_MAX + 1);
    ssize_t length = readlink(from, target.data(), target.size() - 1);
    if (length < 0) return FailWithErrno();
    target[static_cast<size_t>(length)] = '\0';
    if (replace && unlink(to) != 0 && errno != ENOENT) return FailWithErrno();
    if (symlink(target.data(), to) != 0) return FailWithErrno();
    if (unlink(from) != 0) return FailWithErrno();
    return Succeed();
}

// Moves by copying, for a move across file systems; the source is deleted only after the copy
// is complete. A symbolic link moves as a link: its target's contents are never copied.
BOOL CopyThenDelete(const char* from, const char* to, bool replace) {
    struct stat status;
    if (lstat(from, &status) != 0) return FailWithErrno();
    if (S_ISLNK(status.st_mode)) return MoveLinkAcross(from, to, replace, status.st_size);
    if (!CopyFileA(from, to, replace ? FALSE : TRUE)) return FALSE;
    if (unlink(from) != 0) return FailWithErrno();
    return Succeed();
}

BOOL RecordExists() {
    platform_internal::SetErrorWithErrno(ERROR_ALREADY_EXISTS, EEXIST);
    return FALSE;
}

// A move that fails when `to` exists, for file systems without RENAME_NOREPLACE: the link fails
// when the name is taken, so no existing file is ever replaced.
BOOL MoveByLink(const char* from, const char* to, DWORD flags) {
    if (link(from, to) != 0) {
        if (errno == EEXIST) return RecordExists();
        if (errno == EXDEV && (flags & MOVEFILE_COPY_ALLOWED)) {
            return CopyThenDelete(from, to, false);
        }
        return FailWithErrno();
    }
    if (unlink(from) != 0) {
        int error = errno;
        unlink(to);
        SetErrorFromErrno(error);
        return FALSE;
    }
    return Succeed();
}

}  // namespace

BOOL MoveFileExA(const char* from, const char* to, DWORD flags) {
    if (flags & MOVEFILE_REPLACE_EXISTING) {
        if (rename(from, to) == 0) return Succeed();
        if (errno == EXDEV && (flags & MOVEFILE_COPY_ALLOWED)) {
            return CopyThenDelete(from, to, true);
        }
        return FailWithErrno();
    }
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return Succeed();
    switch (errno) {
        case EEXIST:
            return RecordExists();
        case EINVAL:
        case ENOSYS:
        case EOPNOTSUPP:
            return MoveByLink(from, to, flags);
        case EXDEV:
            if (flags & MOVEFILE_COPY_ALLOWED) return CopyThenDelete(from, to, false);
            return FailWithErrno();
        default:
            return FailWithErrno();
    }
}

DWORD GetFileAttributesA(const char* name) {
    struct stat st;
    if (stat(name, &st) != 0) {
        SetErrorFromErrno(errno);
        return INVALID_FILE_ATTRIBUTES;
    }
    DWORD attributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) attributes |= FILE_ATTRIBUTE_DEVICE;
    if ((st.st_mode & S_IWUSR) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
    struct stat link;
    if (lstat(name, &link) == 0 && S_ISLNK(link.st_mode)) {
        attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    }
    return attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
}

BOOL SetFileAttributesA(const char* name, DWORD attributes) {
    struct stat st;
    if (stat(name, &st) != 0) return FailWithErrno();
    mode_t mode = st.st_mode & 07777;
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    } else {
        mode |= S_IWUSR;
    }
    if (chmod(name, mode) != 0) return FailWithErrno();
    return Succeed();
}

BOOL CreateDirectoryA(const char* name, SECURITY_ATTRIBUTES*) {
    if (mkdir(name, 0777) != 0) {
        if (errno == EEXIST) return RecordExists();
        return FailWithErrno();
    }
    return Succeed();
}

BOOL RemoveDirectoryA(const char* name) {
    if (rmdir(name) != 0) return FailWithErrno();
    return Succeed();
}
