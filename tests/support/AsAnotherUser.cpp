// as_another_user TREE PROGRAM [ARGUMENT...]: run by root, runs PROGRAM as a user who is not root
// and has no entry in the passwd file (the first free id from 65533 down, in the range Debian
// keeps unallocated), with no supplementary group, HOME=/nonexistent and a TMPDIR of its own (a
// folder of mode 0700 that user owns, made in a folder every user can reach and removed when
// PROGRAM ends), so that the tests that take another course for root (they may give files away,
// and peers may change their user) also take the course of an ordinary user. Exits as PROGRAM
// does. Exits with 77 (which the test counts as skipped), before running anything, when not run
// by root (the run is then an ordinary user's already), when the system refuses the change of
// user, when no temporary folder every user can reach is found, or when that user cannot reach
// TREE (the source tree, whose fixtures the tests read) or PROGRAM: a checkout under /root, say.
// Exits with 2 on a wrong call.
#include <errno.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "TempDir.h"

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

// In the child: becomes the user `id` and runs the program with `temporary` as its TMPDIR; the
// exit code where it cannot.
int RunAs(uid_t id, const std::string& temporary, char** argv) {
    if (setgroups(0, nullptr) != 0 || setgid(id) != 0 || setuid(id) != 0) {
        return Skip("the system refuses a change of user", strerror(errno));
    }
    static char reason[128];
    snprintf(reason, sizeof reason, "the user %u cannot reach", static_cast<unsigned>(id));
    if (access(argv[1], R_OK | X_OK) != 0) return Skip(reason, argv[1]);
    if (access(argv[2], X_OK) != 0) return Skip(reason, argv[2]);
    if (access(temporary.c_str(), W_OK | X_OK) != 0) return Skip(reason, temporary.c_str());
    setenv("HOME", "/nonexistent", 1);
    setenv("TMPDIR", temporary.c_str(), 1);
    printf("as_another_user: as user %u\n", static_cast<unsigned>(id));
    fflush(stdout);
    execv(argv[2], argv + 2);
    fprintf(stderr, "as_another_user: cannot run %s: %s\n", argv[2], strerror(errno));
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: as_another_user TREE PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    if (geteuid() != 0) return Skip("not run by root; this run is an ordinary user's already", 0);
    const uid_t id = FreeId();
    std::string why_not;
    std::unique_ptr<TempDir> temporary = TempDir::ForEveryUser(&why_not);
    if (!temporary) return Skip(why_not.c_str(), 0);
    if (chown(temporary->Path().c_str(), id, id) != 0 ||
        chmod(temporary->Path().c_str(), 0700) != 0) {
        return Skip("cannot give the user a temporary folder", strerror(errno));
    }
    fflush(stdout);
    pid_t child = fork();
    if (child < 0) {
        fprintf(stderr, "as_another_user: cannot start: %s\n", strerror(errno));
        return 2;
    }
    if (child == 0) {
        int code = RunAs(id, temporary->Path(), argv);
        fflush(stdout);
        _exit(code);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    temporary.reset();
    if (WIFSIGNALED(status)) {
        // Ends as the program ended.
        signal(WTERMSIG(status), SIG_DFL);
        raise(WTERMSIG(status));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}
