// as_another_user TREE PROGRAM [ARGUMENT...]: run by root, runs PROGRAM as a user who is not root
// and has no entry in the passwd file (the first free id from 65533 down, in the range Debian
// keeps unallocated), with no supplementary group and HOME=/nonexistent, so that the tests that
// take another course for root (they may give files away, and peers may change their user) also
// take the course of an ordinary user. Exits with 77 (which the test counts as skipped), before
// running anything, when not run by root (the run is then an ordinary user's already), when the
// system refuses the change of user, or when that user cannot reach TREE (the source tree, whose
// fixtures the tests read), PROGRAM or the temporary directory: a checkout under /root, say. Exits
// with 2 on a wrong call.
#include <errno.h>
#include <grp.h>
#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

int Skip(const char* why, const char* what) {
    printf("as_another_user: skipped: %s%s%s\n", why, what ? ": " : "", what ? what : "");
    return 77;
}

uid_t FreeId() {
    uid_t id = 65533;
    while (id > 1000 && (getpwuid(id) != nullptr || getgrgid(id) != nullptr)) id--;
    return id;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: as_another_user TREE PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    if (geteuid() != 0) return Skip("not run by root; this run is an ordinary user's already", 0);
    const uid_t id = FreeId();
    if (setgroups(0, nullptr) != 0 || setgid(id) != 0 || setuid(id) != 0) {
        return Skip("the system refuses a change of user", strerror(errno));
    }
    const char* temporary = getenv("TMPDIR");
    if (temporary == nullptr || *temporary == '\0') temporary = "/tmp";
    static char reason[128];
    snprintf(reason, sizeof reason, "the user %u cannot reach", static_cast<unsigned>(id));
    if (access(argv[1], R_OK | X_OK) != 0) return Skip(reason, argv[1]);
    if (access(argv[2], X_OK) != 0) return Skip(reason, argv[2]);
    if (access(temporary, W_OK | X_OK) != 0) return Skip(reason, temporary);
    setenv("HOME", "/nonexistent", 1);
    printf("as_another_user: as user %u\n", static_cast<unsigned>(id));
    fflush(stdout);
    execv(argv[2], argv + 2);
    fprintf(stderr, "as_another_user: cannot run %s: %s\n", argv[2], strerror(errno));
    return 2;
}
