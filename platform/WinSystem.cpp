/*
 * Builds process and thread ids, descriptor and processor limits, sleeping and process handles
 * from POSIX calls in the shape of the Windows ones, leaving failures in GetLastError through
 * SetErrorFromErrno. Each CRITICAL_SECTION keeps a recursive pthread mutex in its raw storage.
 * InitializeCriticalSection must therefore come before any Enter or Leave, and
 * DeleteCriticalSection after the last. A thread may enter again if it leaves as often.
 */
#include "platform/WinSystem.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "platform/ErrorState.h"
#include "platform/Handle.h"
#include "platform/WinError.h"

using platform_internal::SetErrorFromErrno;

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

DWORD GetCurrentThreadId() { return static_cast<DWORD>(gettid()); }

int OpenFileLimit() {
    // Caps the soft limit to the int range: RLIM_INFINITY gives 0x7FFFFFFF.
    constexpr rlim_t kLargest = 0x7FFFFFFF;
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return static_cast<int>(sysconf(_SC_OPEN_MAX));
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > kLargest)
        return static_cast<int>(kLargest);
    return static_cast<int>(limit.rlim_cur);
}

int ProcessorCount() {
    cpu_set_t processors;
    CPU_ZERO(&processors);
    int count = sched_getaffinity(0, sizeof processors, &processors) == 0
                    ? CPU_COUNT(&processors)
                    : static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
    // Stays at least 1, also when sysconf fails with -1.
    return count > 1 ? count : 1;
}

void Sleep(DWORD milliseconds) {
    // 1500 ms becomes 1 s and 500000000 ns. nanosleep writes what is left into left, so a signal
    // resumes the sleep rather than restarting it.
    timespec left{static_cast<time_t>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

HANDLE OpenProcess(DWORD, BOOL, DWORD process_id) {
    pid_t pid = static_cast<pid_t>(process_id);
    // kill treats 0 and negative ids as process groups, so only a positive id is taken.
    if (pid <= 0) {
        SetErrorFromErrno(EINVAL);
        return nullptr;
    }
    long fd = syscall(SYS_pidfd_open, pid, 0);
    if (fd < 0 && errno == ENOSYS) {
        // Kernels before pidfds: probe with signal 0 and hand out a placeholder descriptor.
        if (kill(pid, 0) != 0) {
            SetErrorFromErrno(errno);
            return nullptr;
        }
        fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0) {
        SetErrorFromErrno(errno);
        return nullptr;
    }
    return platform_internal::HandleFromDescriptor(static_cast<int>(fd));
}

// The mutex lives inside CRITICAL_SECTION's 64 bytes; a larger or more strictly aligned
// pthread_mutex_t stops the build.
static_assert(sizeof(pthread_mutex_t) <= sizeof(CRITICAL_SECTION::storage));
static_assert(alignof(pthread_mutex_t) <= alignof(CRITICAL_SECTION));

namespace {

pthread_mutex_t* MutexOf(CRITICAL_SECTION* section) {
    return reinterpret_cast<pthread_mutex_t*>(section->storage);
}

}  // namespace

void InitializeCriticalSection(CRITICAL_SECTION* section) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(MutexOf(section), &attributes);
    pthread_mutexattr_destroy(&attributes);
}

void EnterCriticalSection(CRITICAL_SECTION* section) { pthread_mutex_lock(MutexOf(section)); }

void LeaveCriticalSection(CRITICAL_SECTION* section) { pthread_mutex_unlock(MutexOf(section)); }

void DeleteCriticalSection(CRITICAL_SECTION* section) { pthread_mutex_destroy(MutexOf(section)); }
