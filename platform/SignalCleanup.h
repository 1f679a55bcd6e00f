// SignalCleanup: what a program undoes when a signal ends it while it writes an output: temporary
// files to remove, so that no partial file is left behind. The signals handled are every one that
// can be caught and whose default action ends the program (SIGHUP, SIGINT, SIGQUIT, SIGTERM,
// SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSTKFLT and the
// real-time signals SIGRTMIN to SIGRTMAX; 32 and 33 are the C library's own and cannot be
// handled), but for SIGXFSZ (ignored from the start, FailWritesPastSizeLimit) and those a fault of
// the program raises itself (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS). The
// handler does only that (with async-signal-safe calls), then ends the program by the same signal
// at its default action, so the parent still sees the signal. It is installed with each
// registration for the signals whose action is the default then: a signal the program was started
// with ignored (a background job's SIGINT) stays ignored. A program that waits for a child tool
// registers it too: the signal is passed on to the child and the child waited for before anything
// else, so that the child does its own clean-up and writes nothing after this program removed its
// files. Registrations live in a small fixed table; a program holds few at once.
#pragma once

#include <signal.h>

class SignalCleanup {
   public:
    // Registers the file `name` to be removed; a token for Forget, or -1 when the table is
    // full or the name too long (the file is then not removed by a signal).
    static int RemoveOnSignal(const char* name);
    // Registers the file `name` in the open `directory` to be removed (unlinkat); the directory
    // must stay open until Forget.
    static int RemoveOnSignalAt(int directory, const char* name);
    // Registers the child `process_id` to be sent the signal and waited for; a token for
    // Forget, or -1 when the table is full.
    static int PassOnTo(int process_id);
    // Ends a registration; -1 is ignored.
    static void Forget(int token);

    // Sets SIGXFSZ to be ignored where it is at its default, so that a write past a file size
    // limit fails with EFBIG ("File too large") like any failed write instead of ending the
    // program without a word. The setting is inherited by the tools the program starts.
    static void FailWritesPastSizeLimit();

    // Removes the handled signals from `mask`: a child started during a Hold must not start
    // with them blocked.
    static void Unblock(sigset_t* mask);

    // Blocks the handled signals in the calling thread for its lifetime, so that a file made
    // and then registered cannot be left by a signal that comes in between, and a copy into an
    // old file is not cut short. A signal that arrives meanwhile is handled when the hold ends.
    class Hold {
       public:
        Hold();
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

       private:
        // Room for the saved sigset_t, kept opaque to callers.
        alignas(8) unsigned char saved_[128];
    };
};
