// InterruptGuard: while a console program waits for a child that shares its terminal, a
// keyboard interrupt (SIGINT, SIGQUIT) reaches both; the guard makes the waiting program ignore
// it for its lifetime, so that the child acts on it and the parent lives on to clean up after
// the child's failure (as the C library's system() does). The previous handling comes back when
// the guard ends.
#pragma once

class InterruptGuard {
   public:
    InterruptGuard();
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

   private:
    // Room for the two saved struct sigaction records, kept opaque to callers.
    alignas(16) unsigned char saved_[2][256];
};
