/*
 * Blocks SIGPIPE for the calling thread while a guard lives, so a write to a closed connection
 * returns an error instead of delivering the signal. On destruction, the guard takes a SIGPIPE
 * raised meanwhile off the pending set and then restores the signal mask as it was.
 */
#include "platform/BrokenPipeGuard.h"

#include <pthread.h>

#include <cerrno>
#include <csignal>
#include <ctime>

namespace {

sigset_t BrokenPipeSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    return set;
}

bool BrokenPipePending() {
    sigset_t pending;
    return sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}

}  // namespace

BrokenPipeGuard::BrokenPipeGuard() {
    sigset_t pipe = BrokenPipeSet();
    sigset_t old;
    if (pthread_sigmask(SIG_BLOCK, &pipe, &old) != 0) {
        was_blocked_ = true;  // nothing to undo
        return;
    }
    was_blocked_ = sigismember(&old, SIGPIPE) == 1;
    // Unblocked, a SIGPIPE for this thread would have been taken already.
    was_pending_ = was_blocked_ && BrokenPipePending();
}

BrokenPipeGuard::~BrokenPipeGuard() {
    int saved_errno = errno;
    sigset_t pipe = BrokenPipeSet();
    // Only a SIGPIPE that was not already pending when the guard was made gets consumed. errno is
    // saved around this because sigpending and sigtimedwait may change it.
    if (!was_pending_ && BrokenPipePending()) {
        const timespec no_wait = {0, 0};
        while (sigtimedwait(&pipe, nullptr, &no_wait) < 0 && errno == EINTR) {
        }
    }
    // Unblocking happens after the new SIGPIPE is consumed, so unblocking does not deliver it. A
    // thread that already had SIGPIPE blocked keeps it blocked.
    if (!was_blocked_) pthread_sigmask(SIG_UNBLOCK, &pipe, nullptr);
    errno = saved_errno;
}
