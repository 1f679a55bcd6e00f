// with_hosts_file HOSTS PROGRAM [ARGUMENT...]: runs PROGRAM with the file HOSTS in place of
// /etc/hosts, so that tests that resolve names are tried on another machine's hosts file (a stock
// Debian 12's names ::1 "localhost" as well as 127.0.0.1). The program runs in a mount namespace
// of its own whose mounts do not propagate: HOSTS is bind-mounted there, and the machine's own
// file is neither touched nor hidden from anything else. Exits with 77 (which the test counts as
// skipped), before running anything, where the system refuses the namespace or the mount (no
// privilege), and with 2 on a wrong call.
#include <errno.h>
#include <sched.h>
#include <stdio.h>
#include <string.h>
#include <sys/mount.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: with_hosts_file HOSTS PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    if (access(argv[1], R_OK) != 0) {
        fprintf(stderr, "with_hosts_file: cannot read %s: %s\n", argv[1], strerror(errno));
        return 2;
    }
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(argv[1], "/etc/hosts", nullptr, MS_BIND, nullptr) != 0) {
        printf("with_hosts_file: skipped: no mount namespace of its own here: %s\n",
               strerror(errno));
        return 77;
    }
    execv(argv[2], argv + 2);
    fprintf(stderr, "with_hosts_file: cannot run %s: %s\n", argv[2], strerror(errno));
    return 2;
}
