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
#include "platform/WinFileAt.h"
#include "platform/WinFileInternal.h"

using platform_internal::SetErrorFromErrno;

namespace {

BOOL Succeed() { return TRUE; }

// Must run right after the failing call, before anything else can change errno.
BOOL FailWithErrno() {
    SetErrorFromErrno(errno);
    return FALSE;
}

}  // namespace

// unlink removes a symbolic link itself, not what it names; a directory fails.
BOOL DeleteFileA(const char* name) {
    if (unlink(name) != 0) return FailWithErrno();
    return Succeed();
}

// The flags are ignored. The target text is stored as given and need not exist.
BOOL CreateSymbolicLinkA(const char* link, const char* target, DWORD) {
    if (link == nullptr || target == nullptr) {
        SetErrorFromErrno(EINVAL);
        return FALSE;
    }
    if (symlink(target, link) != 0) return FailWithErrno();
    return Succeed();
}

// AT_FDCWD resolves relative names from the current directory, and follow true lets links be
// followed.
BOOL CopyFileA(const char* from, const char* to, BOOL fail_if_exists) {
    return platform_internal::CopyFileBetween(AT_FDCWD, from, AT_FDCWD, to, fail_if_exists, true);
}

BOOL MoveFileExA(const char* from, const char* to, DWORD flags) {
    return platform_internal::MoveFileBetween(AT_FDCWD, from, AT_FDCWD, to, flags, true);
}

// stat follows a link, so the bits describe what it names, with REPARSE_POINT added from lstat. A
// link to a read-only regular file gives 0x401, and a dangling link fails.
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

// READONLY clears every write bit, while its absence adds only the owner's, and the other mode
// bits are kept. Setting it turns 0664 into 0444, and clearing it then gives 0644.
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
    return CreateDirectoryAt(AT_FDCWD, name);
}

BOOL RemoveDirectoryA(const char* name) {
    if (rmdir(name) != 0) return FailWithErrno();
    return Succeed();
}
