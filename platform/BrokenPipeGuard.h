// BrokenPipeGuard: for its lifetime, a write to a socket whose peer has gone cannot end the
// program. SIGPIPE is blocked in the calling thread (where the system raises it for a write), and
// one raised meanwhile is taken off the thread's pending signals before the old mask comes back.
// A SIGPIPE that was pending before the guard stays pending. Use it around calls into code that
// writes to sockets without MSG_NOSIGNAL (a TLS library's socket stream, for instance).
#pragma once

class BrokenPipeGuard {
   public:
    BrokenPipeGuard();
    ~BrokenPipeGuard();
    BrokenPipeGuard(const BrokenPipeGuard&) = delete;
    BrokenPipeGuard& operator=(const BrokenPipeGuard&) = delete;

   private:
    bool was_blocked_ = false;
    bool was_pending_ = false;
};
