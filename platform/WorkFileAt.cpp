// Work files for replacing a file whole (see WorkFileAt.h).
#include "platform/WorkFileAt.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/ErrorState.h"
#include "platform/Handle.h"
#include "platform/RandomName.h"
#include "platform/WinFile.h"

namespace {

// Names up to this length are kept whole in the prefix; longer ones are hashed.
constexpr size_t kNameKept = 200;
constexpr const char* kMarker = ".zksave~";
constexpr size_t kSuffixDigits = 16;
// Ends the name a work file has before its lock (CreateStaged).
constexpr char kStagedMark = '+';
// Random names drawn before giving up on a directory where each is taken.
constexpr int kNameTries = 64;

std::uint64_t NameHash(const char* name) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
        hash = (hash ^ *p) * 1099511628211ull;
    }
    return hash;
}

bool IsWorkFileName(const char* entry, const std::string& prefix) {
    size_t length = std::strlen(entry);
    if (length != prefix.size() + kSuffixDigits ||
        prefix.compare(0, prefix.size(), entry, prefix.size()) != 0) {
        return false;
    }
    for (const char* p = entry + prefix.size(); *p; ++p) {
        if (!((*p >= '0' && *p <= '9') || (*p >= 'a' && *p <= 'f'))) return false;
    }
    return true;
}

// Locks the first byte of the open file description `fd` without waiting: exclusive when it
// was opened for writing, else shared (which still conflicts with a save's exclusive lock).
bool TryLock(int fd, bool exclusive) {
    struct flock lock = {};
    lock.l_type = exclusive ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 1;
    int result;
    do {
        result = fcntl(fd, F_OFD_SETLK, &lock);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

// Removes `entry` of `directory` when it is a leftover (see RemoveLeftoverWorkFilesAt).
void RemoveIfLeftover(int directory, const char* entry) {
    // Only a regular file of this user is opened at all: opening a device can do something.
    struct stat seen;
    if (fstatat(directory, entry, &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(seen.st_mode) ||
        seen.st_uid != geteuid()) {
        return;
    }
    bool exclusive = true;
    int fd = openat(directory, entry, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0 && errno == EACCES) {
        exclusive = false;
        fd = openat(directory, entry, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    }
    if (fd < 0) return;
    struct stat held;
    struct stat named;
    // Once the lock is taken no other save can remove the file; if the entry still names it,
    // it is removed, and else it was removed (and its name perhaps taken) meanwhile.
    if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == geteuid() &&
        TryLock(fd, exclusive) && fstatat(directory, entry, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
        unlinkat(directory, entry, 0);
    }
    close(fd);
}

// Whether a new file for `name` takes the usual mode of a new file: nothing is named so, or a
// symbolic link that leads nowhere.
bool TakesUsualMode(int directory, const char* name) {
    struct stat status;
    if (fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    return S_ISLNK(status.st_mode) && fstatat(directory, name, &status, 0) != 0 && errno == ENOENT;
}

// Gives the new file `fd` (made with mode 0600) the permission bits of `name` when that is a
// regular file with its owner and group, and takes its lock. False with errno.
bool Prepare(int fd, int directory, const char* name, bool keep_mode) {
    struct stat made;
    struct stat old;
    if (keep_mode && fstat(fd, &made) == 0 &&
        fstatat(directory, name, &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode) &&
        old.st_uid == made.st_uid && old.st_gid == made.st_gid &&
        (made.st_mode & 07777) != (old.st_mode & 0777) && fchmod(fd, old.st_mode & 0777) != 0) {
        return false;
    }
    return TryLock(fd, true);
}

// Makes the work file as an unnamed file that gets its name only when it has its mode and lock.
// -1 with errno; EOPNOTSUPP (or another errno of O_TMPFILE or /proc) when the system cannot.
int CreateUnnamed(int directory, const char* name, int flags, mode_t mode, bool keep_mode,
                  const std::string& prefix, std::string* made) {
    int fd = openat(directory, ".", (flags & O_ACCMODE) | O_TMPFILE | O_CLOEXEC, mode);
    if (fd < 0) return -1;
    if (!Prepare(fd, directory, name, keep_mode)) {
        int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    char own[64];
    std::snprintf(own, sizeof own, "/proc/self/fd/%d", fd);
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        std::string candidate = prefix + RandomNameDigits();
        if (linkat(AT_FDCWD, own, directory, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            *made = candidate;
            return fd;
        }
        if (errno != EEXIST) break;
    }
    int error = errno;
    close(fd);
    errno = error;
    return -1;
}

// Closes `fd` and removes `entry`, keeping errno. -1.
int Abandon(int fd, int directory, const char* entry) {
    int error = errno;
    unlinkat(directory, entry, 0);
    close(fd);
    errno = error;
    return -1;
}

// Gives the file named `from` the name `to` unless that names something already. 0, else
// errno: EEXIST when `to` is taken, ENOTSUP when the file system can do it in neither way.
int RenameNoReplace(int directory, const char* from, const char* to) {
    if (renameat2(directory, from, directory, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
    // A file system that cannot rename so (NFS): a second name, then the first goes.
    if (linkat(directory, from, directory, to, 0) != 0) {
        return errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS ? ENOTSUP : errno;
    }
    if (unlinkat(directory, from, 0) == 0) return 0;
    // Two names would leave the saved bytes under the first once the work file is renamed: the
    // second goes again, and the caller removes the first.
    int error = errno;
    unlinkat(directory, to, 0);
    return error;
}

// Makes the work file under a name of its own that no sweep takes for a work file (one
// character more), gives it its mode and lock there, and only then its work file's name, so that
// no other save takes it for a leftover before it holds its lock. One killed in that moment
// leaves an empty file under that name, which stays. -1 with errno; ENOTSUP when the file system
// can give no name without replacing what it names.
int CreateStaged(int directory, const char* name, int flags, mode_t mode, bool keep_mode,
                 const std::string& prefix, std::string* made) {
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        std::string candidate = prefix + RandomNameDigits();
        std::string staged = candidate + kStagedMark;
        int fd = openat(directory, staged.c_str(),
                        (flags & O_ACCMODE) | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        if (!Prepare(fd, directory, name, keep_mode)) return Abandon(fd, directory, staged.c_str());
        int error = RenameNoReplace(directory, staged.c_str(), candidate.c_str());
        if (error == 0) {
            *made = candidate;
            return fd;
        }
        errno = error;
        Abandon(fd, directory, staged.c_str());
        if (error != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

// Makes the work file under its name at once, where nothing else can be done: its mode and lock
// follow before any byte. Another save may take it for a leftover before it is locked; then
// another name is tried.
int CreateNamed(int directory, const char* name, int flags, mode_t mode, bool keep_mode,
                const std::string& prefix, std::string* made) {
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        std::string candidate = prefix + RandomNameDigits();
        int fd = openat(directory, candidate.c_str(),
                        (flags & O_ACCMODE) | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        if (!Prepare(fd, directory, name, keep_mode)) {
            // Held by a sweep that is about to remove it: it is the sweep's to remove.
            if (errno == EAGAIN || errno == EACCES) {
                close(fd);
                continue;
            }
            return Abandon(fd, directory, candidate.c_str());
        }
        // Once locked no sweep removes it; it may have done so before.
        struct stat held;
        struct stat named;
        if (fstat(fd, &held) == 0 &&
            fstatat(directory, candidate.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
            *made = candidate;
            return fd;
        }
        close(fd);
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

std::string WorkFilePrefix(const char* name) {
    std::string kept =
        std::strlen(name) <= kNameKept ? std::string(name) : HexDigits(NameHash(name));
    return "." + kept + kMarker;
}

void RemoveLeftoverWorkFilesAt(int directory, const char* name) {
    std::string prefix = WorkFilePrefix(name);
    int listed = openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) return;
    DIR* listing = fdopendir(listed);
    if (listing == nullptr) {
        close(listed);
        return;
    }
    while (struct dirent* entry = readdir(listing)) {
        if (IsWorkFileName(entry->d_name, prefix)) RemoveIfLeftover(directory, entry->d_name);
    }
    closedir(listing);
}

HANDLE CreateWorkFileAt(int directory, const char* name, DWORD access, bool owner_only,
                        std::string* made) {
    int flags = O_RDONLY;
    if ((access & GENERIC_WRITE) != 0) flags = (access & GENERIC_READ) != 0 ? O_RDWR : O_WRONLY;
    if (flags == O_RDONLY) {
        platform_internal::SetErrorFromErrno(EINVAL);
        return INVALID_HANDLE_VALUE;
    }
    RemoveLeftoverWorkFilesAt(directory, name);
    std::string prefix = WorkFilePrefix(name);
    // The usual mode (0666 less the umask) is given at creation; every other file is made its
    // owner's alone and given the old file's bits, if at all, before it has a name.
    bool usual = !owner_only && TakesUsualMode(directory, name);
    mode_t mode = usual ? 0666 : 0600;
    bool keep_mode = !owner_only && !usual;
    int fd = CreateUnnamed(directory, name, flags, mode, keep_mode, prefix, made);
    if (fd < 0 && errno != EACCES && errno != ENOSPC && errno != EDQUOT && errno != EROFS) {
        fd = CreateStaged(directory, name, flags, mode, keep_mode, prefix, made);
        if (fd < 0 && errno == ENOTSUP) {
            fd = CreateNamed(directory, name, flags, mode, keep_mode, prefix, made);
        }
    }
    if (fd < 0) {
        platform_internal::SetErrorFromErrno(errno);
        return INVALID_HANDLE_VALUE;
    }
    return platform_internal::HandleFromDescriptor(fd);
}
