// with_hosts_file HOSTS PROGRAM [ARGUMENT...]: runs PROGRAM with the file HOSTS in place of
// /etc/hosts, so that tests that resolve names are tried on another machine's hosts file (a stock
// Debian 12's names ::1 "localhost" as well as 127.0.0.1). The program runs in a mount namespace
// of its own whose mounts do not propagate: HOSTS is bind-mounted there, and the machine's own
// file is neither touched nor hidden from anything else. Run by root, the mount namespace alone
// does; run by another user, it belongs to a user namespace of its own in which the user is
// itself (the same user and group ids, no other group), so the program runs as that user with no
// privilege, as it would without. Exits with 77 (which the test counts as skipped), before
// running anything, where the system refuses the namespaces or the mount (a kernel that lets no
// ordinary user make a user namespace, a container), and with 2 on a wrong call.
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <stdio.h>
#include <string.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// Writes TEXT to the file PATH of /proc; false with errno set where it cannot.
bool WriteProcFile(const char* path, const char* text) {
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const size_t length = strlen(text);
    const bool written = write(fd, text, length) == static_cast<ssize_t>(length);
    const int saved = errno;
    close(fd);
    errno = saved;
    return written;
}

// A user namespace in which the calling user and group map to themselves, and a mount namespace
// it owns; setgroups is denied there, as the kernel requires before an ordinary user maps a group.
bool UnshareAsItself() {
    const uid_t user = geteuid();
    const gid_t group = getegid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    char map[64];
    snprintf(map, sizeof map, "%u %u 1\n", static_cast<unsigned>(user),
             static_cast<unsigned>(user));
    if (!WriteProcFile("/proc/self/setgroups", "deny") ||
        !WriteProcFile("/proc/self/uid_map", map)) {
        return false;
    }
    snprintf(map, sizeof map, "%u %u 1\n", static_cast<unsigned>(group),
             static_cast<unsigned>(group));
    return WriteProcFile("/proc/self/gid_map", map);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: with_hosts_file HOSTS PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    if (access(argv[1], R_OK) != 0) {
        fprintf(stderr, "with_hosts_file: cannot read %s: %s\n", argv[1], strerror(errno));
        return 2;
    }
    const bool root = geteuid() == 0;
    const char* refused = nullptr;
    if (root ? unshare(CLONE_NEWNS) != 0 : !UnshareAsItself()) {
        refused = root ? "no mount namespace of its own here"
                       : "no user and mount namespace of its own here";
    } else if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
               mount(argv[1], "/etc/hosts", nullptr, MS_BIND, nullptr) != 0) {
        refused = "no mount in a namespace of its own here";
    }
    if (refused != nullptr) {
        printf("with_hosts_file: skipped: %s: %s\n", refused, strerror(errno));
        return 77;
    }
    execv(argv[2], argv + 2);
    fprintf(stderr, "with_hosts_file: cannot run %s: %s\n", argv[2], strerror(errno));
    return 2;
}
