// without_openat2 PROGRAM [ARGUMENT...]: runs PROGRAM with every openat2 call failing with
// ENOSYS, as on a kernel without it. A seccomp filter, kept across exec and by every child,
// answers the call; the file layer then walks its paths with openat alone. Exits with 2, before
// running anything, when the filter cannot be installed or does not take.
#include <errno.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/openat2.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

bool InstallFilter() {
    // openat2 has one number on every architecture, so the call's architecture need not be
    // looked at.
    constexpr unsigned kNumber = SYS_openat2;
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kNumber, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]),
                                 filter};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
    return prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// True when openat2 now fails with ENOSYS.
bool Openat2IsGone() {
    struct open_how how = {};
    how.flags = O_PATH | O_CLOEXEC;
    long fd = syscall(SYS_openat2, AT_FDCWD, "/", &how, sizeof how);
    if (fd >= 0) {
        close(static_cast<int>(fd));
        return false;
    }
    return errno == ENOSYS;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: without_openat2 PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    if (!InstallFilter()) {
        fprintf(stderr, "without_openat2: cannot install the filter: %s\n", strerror(errno));
        return 2;
    }
    if (!Openat2IsGone()) {
        fprintf(stderr, "without_openat2: openat2 still answers\n");
        return 2;
    }
    execv(argv[1], argv + 1);
    fprintf(stderr, "without_openat2: cannot run %s: %s\n", argv[1], strerror(errno));
    return 2;
}
