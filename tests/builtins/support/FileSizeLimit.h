// A full disk as a builtin sees it: a call made in a child process whose files may not grow past
// a limit (RLIMIT_FSIZE), so that a write past it fails as a write to a full disk does, without
// filling any real file system.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

// Runs `call` in a child whose writes stop at `limit` bytes a file; the value it returned (0 to
// 255), or -1 when the child ended otherwise.
inline int CallWithFileSizeLimit(rlim_t limit, const std::function<int()>& call) {
    pid_t child = fork();
    if (child == 0) {
        // A write past the limit then fails with EFBIG instead of ending the process.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit bound = {limit, limit};
        if (setrlimit(RLIMIT_FSIZE, &bound) != 0) _exit(255);
        _exit(call() & 0xff);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs `call` in a child whose first write past `limit` bytes a file ends it with SIGXFSZ, as a
// kill in the middle of a save would (no core is dumped): the signal that ended the child, or 0
// when it ended otherwise.
inline int CallKilledAtFileSizeLimit(rlim_t limit, const std::function<void()>& call) {
    pid_t child = fork();
    if (child == 0) {
        signal(SIGXFSZ, SIG_DFL);
        struct rlimit no_core = {0, 0};
        struct rlimit bound = {limit, limit};
        if (setrlimit(RLIMIT_CORE, &no_core) != 0 || setrlimit(RLIMIT_FSIZE, &bound) != 0) {
            _exit(255);
        }
        call();
        _exit(0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return 0;
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}
