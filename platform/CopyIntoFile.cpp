#include "platform/CopyIntoFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <new>

#include "platform/Process.h"
#include "platform/ResourceLimit.h"
#include "platform/SignalCleanup.h"

namespace {

constexpr size_t kCopyBlock = 64 * 1024;

// Copies bytes [from, to) of `source` to the same place in `target`. False with errno.
bool CopyRange(int source, int target, off_t from, off_t to) {
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kCopyBlock]);
    if (buffer == nullptr) {
        errno = ENOMEM;
        return false;
    }
    char* block = buffer.get();
    while (from < to) {
        size_t want = static_cast<size_t>(to - from) < kCopyBlock ? static_cast<size_t>(to - from)
                                                                  : kCopyBlock;
        ssize_t got = pread(source, block, want, from);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (got == 0) errno = EIO;  // the source is shorter than it was
            return false;
        }
        for (ssize_t done = 0; done < got;) {
            ssize_t written = pwrite(target, block + done, got - done, from + done);
            if (written < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            done += written;
        }
        from += got;
    }
    return true;
}

int Truncate(int target, off_t length) {
    int result;
    do {
        result = ftruncate(target, length);
    } while (result != 0 && errno == EINTR);
    return result;
}

// A lock of `type` on the whole of a file.
struct flock WholeFile(short type) {
    struct flock lock;
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return lock;
}

enum class InTheWay { kNothing, kOwn, kOther };

// What keeps `target` from a write lock on the whole of it, asked after the lock was refused: a
// record lock of the program's own process (F_SETLK, such as one taken before the program was
// started and kept across the exec), which would never be let go while it waits: this process's,
// or, for a tool, that of the program it works for, which waits for it (ToolOf); nothing, where
// the lock in the way was let go meanwhile (the lock is to be tried again, never gone without);
// or another's lock.
InTheWay LocksInTheWay(int target) {
    struct flock probe = WholeFile(F_WRLCK);
    // This test, of the process's own kind of lock, passes over the process's own locks and tells
    // of one of another process or of an open file description.
    if (fcntl(target, F_GETLK, &probe) != 0) return InTheWay::kOther;
    if (probe.l_type != F_UNLCK) {
        const int program = ToolOf();
        return program != 0 && probe.l_pid == program ? InTheWay::kOwn : InTheWay::kOther;
    }
    // The test of an open file description's lock tells of the process's own record locks too.
    probe = WholeFile(F_WRLCK);
    if (fcntl(target, F_OFD_GETLK, &probe) != 0) return InTheWay::kOther;
    if (probe.l_type == F_UNLCK) return InTheWay::kNothing;
    return probe.l_pid == getpid() ? InTheWay::kOwn : InTheWay::kOther;
}

// Takes the write lock on the whole of `target`, waiting at most kLockLimitSeconds, or goes on
// without one where no lock can be had (a file system without locks) or the locks in the way
// are the process's own. False with errno ETIMEDOUT, or another errno of a failed lock.
bool Lock(int target, const std::function<void()>& notice) {
    struct flock lock = WholeFile(F_WRLCK);
    const auto start = std::chrono::steady_clock::now();
    bool told = false;
    long pause_ns = 1000 * 1000;
    for (;;) {
        if (fcntl(target, F_OFD_SETLK, &lock) == 0) return true;
        if (errno == ENOLCK) return true;  // a file system without locks
        if (errno != EAGAIN && errno != EACCES && errno != EINTR) return false;
        const InTheWay way = errno == EINTR ? InTheWay::kOther : LocksInTheWay(target);
        if (way == InTheWay::kOwn) return true;
        auto waited = std::chrono::steady_clock::now() - start;
        if (waited >= std::chrono::seconds(kLockLimitSeconds)) {
            errno = ETIMEDOUT;
            return false;
        }
        if (!told && waited >= std::chrono::seconds(kLockNoticeSeconds)) {
            told = true;
            if (notice) notice();
        }
        if (way == InTheWay::kNothing) continue;
        struct timespec pause = {0, pause_ns};
        nanosleep(&pause, nullptr);
        if (pause_ns < 50 * 1000 * 1000) pause_ns *= 2;
    }
}

void Unlock(int target) {
    struct flock lock = WholeFile(F_UNLCK);
    fcntl(target, F_OFD_SETLK, &lock);
}

// Whether a file may grow to `length` bytes under the process's file-size limit; EFBIG when not.
bool WithinSizeLimit(off_t length) {
    rlim_t limit = 0;
    if (!platform_internal::SoftLimit(RLIMIT_FSIZE, &limit)) return true;
    if (static_cast<rlim_t>(length) <= limit) return true;
    errno = EFBIG;
    return false;
}

// Takes the room for `size` bytes in `target` (of `old_size` bytes) without touching an old
// byte: allocates [0, size), or where the file system cannot, writes the bytes of `source` past
// the old end; *tail_written says which. False with errno, the old length put back.
bool TakeRoom(int source, int target, off_t old_size, off_t size, bool* tail_written) {
    *tail_written = false;
    if (size == 0) return true;
    int result;
    do {
        result = fallocate(target, 0, 0, size);
    } while (result != 0 && errno == EINTR);
    if (result == 0) return true;
    int error = errno;
    if ((error == EOPNOTSUPP || error == ENOSYS) &&
        (size <= old_size || CopyRange(source, target, old_size, size))) {
        *tail_written = size > old_size;
        return true;
    }
    if (error == EOPNOTSUPP || error == ENOSYS) error = errno;
    if (size > old_size) Truncate(target, old_size);
    errno = error;
    return false;
}

// The copy itself, with the lock held. False with errno.
bool CopyLocked(int source, int target) {
    struct stat source_status;
    struct stat target_status;
    if (fstat(source, &source_status) != 0 || fstat(target, &target_status) != 0) return false;
    const off_t size = source_status.st_size;
    const off_t old_size = target_status.st_size;
    bool tail_written = false;
    if (!WithinSizeLimit(size) || !TakeRoom(source, target, old_size, size, &tail_written)) {
        return false;
    }
    const off_t copied = tail_written ? old_size : size;
    if (CopyRange(source, target, 0, copied) && (size >= old_size || Truncate(target, size) == 0)) {
        return true;
    }
    // Part of the old bytes may be gone: no part of either is left.
    int error = errno;
    Truncate(target, 0);
    errno = error;
    return false;
}

}  // namespace

bool CopyIntoFile(int source, int target, const std::function<void()>& notice, std::string* error) {
    if (!Lock(target, notice)) {
        int failure = errno;
        *error = failure == ETIMEDOUT ? kLockTimedOut : std::strerror(failure);
        errno = failure;
        return false;
    }
    bool copied;
    int failure;
    {
        SignalCleanup::Hold hold;
        copied = CopyLocked(source, target);
        failure = errno;
        Unlock(target);
    }
    if (!copied) *error = std::strerror(failure);
    errno = failure;
    return copied;
}
