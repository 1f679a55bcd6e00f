// InterruptGuard: while a console program waits for a child that shares its terminal, a
// keyboard interrupt (SIGINT, SIGQUIT) reaches both; the guard makes the waiting program ignore
// it for its lifetime, so that the child acts on it and the parent lives on to clean up after
// the child's failure (as the C library's system() does). The previous handling comes back when
// the guard ends. Children started while a guard is active get back the handling the program
// had before the guard, so the guard must be in place before the child starts: an interrupt
// that arrives between the start and the wait then cannot end the waiting program.
#pragma once

class InterruptGuard {
   public:
    InterruptGuard();
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

    // The signals a child started now should have reset to their default action: those the
    // active guard ignores but the program did not ignore before it. Fills `signals` (room for
    // two) and returns how many; 0 when no guard is active.
    static int SignalsToRestoreInChild(int signals[2]);

   private:
    // Room for the two saved struct sigaction records, kept opaque to callers.
    alignas(16) unsigned char saved_[2][256];
    const InterruptGuard* previous_ = nullptr;
};
