// InterruptGuard: while a console program waits for a child that shares its terminal, the
// keyboard's quit (SIGQUIT) reaches both; the guard makes the waiting program ignore it for its
// lifetime, so that the child acts on it and the parent lives on to clean up after the child's
// end (as the C library's system() does): at its default action SIGQUIT would end the parent at
// once, leaving its temporary files. The keyboard interrupt (SIGINT) is not guarded: the
// parent's SignalCleanup passes it on to the child, cleans up and ends the parent by it too, as
// a compiler driver does, so that a shell loop around the parent stops. The previous handling
// comes back when the guard ends. Children started while a guard is active get back the
// handling the program had before the guard, so the guard must be in place before the child
// starts: a quit that arrives between the start and the wait then cannot end the waiting
// program.
#pragma once

class InterruptGuard {
   public:
    // How many signals a guard holds.
    static constexpr int kGuarded = 1;

    InterruptGuard();
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

    // The signals a child started now should have reset to their default action: those the
    // active guard ignores but the program did not ignore before it. Fills `signals` and
    // returns how many; 0 when no guard is active.
    static int SignalsToRestoreInChild(int signals[kGuarded]);

   private:
    // Room for the saved struct sigaction records, kept opaque to callers.
    alignas(16) unsigned char saved_[kGuarded][256];
    const InterruptGuard* previous_ = nullptr;
};
