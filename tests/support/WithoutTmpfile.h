// Makes every later open with O_TMPFILE in this process and its children fail with EOPNOTSUPP,
// as on a file system without unnamed files (vfat, NFS, an older overlayfs): a seccomp filter
// answers the call. For a child process of a test: the filter cannot be taken off again.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

// True when the filter is in place and an unnamed file can no longer be made in `directory`.
inline bool DropUnnamedFiles(const char* directory) {
    // The flags are the third argument. O_TMPFILE is O_DIRECTORY and a bit of its own, which
    // lies in their low 32 bits.
    constexpr unsigned kFlagsLow = offsetof(struct seccomp_data, args) + 2 * sizeof(__u64);
    constexpr unsigned kTmpfileBit = O_TMPFILE & ~O_DIRECTORY;
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kFlagsLow),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kTmpfileBit, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]),
                                 filter};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
        return false;
    }
    int fd = openat(AT_FDCWD, directory, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
        close(fd);
        return false;
    }
    return errno == EOPNOTSUPP;
}
