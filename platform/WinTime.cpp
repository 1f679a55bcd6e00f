// File times and the system clock as FILETIME values.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include "platform/ErrorState.h"
#include "platform/FileTimeConversion.h"
#include "platform/Handle.h"
#include "platform/WinError.h"
#include "platform/WinFile.h"

using platform_internal::DescriptorFromHandle;
using platform_internal::FileTimeFromTimespec;
using platform_internal::SetErrorFromErrno;
using platform_internal::TimespecFromFileTime;

// struct stat has no creation time, so creation gets the modification time; any out-pointer may be
// null.
BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* last_access, FILETIME* last_write) {
    int fd = DescriptorFromHandle(file);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        SetErrorFromErrno(fd < 0 ? EBADF : errno);
        return FALSE;
    }
    if (creation) *creation = FileTimeFromTimespec(st.st_mtim);
    if (last_access) *last_access = FileTimeFromTimespec(st.st_atim);
    if (last_write) *last_write = FileTimeFromTimespec(st.st_mtim);
    return TRUE;
}

BOOL SetFileTime(HANDLE file, const FILETIME*, const FILETIME* last_access,
                 const FILETIME* last_write) {
    int fd = DescriptorFromHandle(file);
    if (fd < 0) {
        SetErrorFromErrno(EBADF);
        return FALSE;
    }
    // futimens takes the access time, then the modification time. UTIME_OMIT leaves a time
    // untouched, so a null pointer keeps that time; the creation argument is ignored.
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1] = times[0];
    if (last_access) times[0] = TimespecFromFileTime(*last_access);
    if (last_write) times[1] = TimespecFromFileTime(*last_write);
    // With both pointers null nothing changes, though futimens still checks the descriptor.
    if (futimens(fd, times) != 0) {
        SetErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}

// Reads the realtime clock, which moves when the system time is changed.
void GetSystemTimeAsFileTime(FILETIME* now) {
    timespec time;
    clock_gettime(CLOCK_REALTIME, &time);
    *now = FileTimeFromTimespec(time);
}
