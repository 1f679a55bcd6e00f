#include "platform/SignalCleanup.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

constexpr int kSlots = 8;
static_assert(sizeof(sigset_t) <= 128, "saved signal mask does not fit");

// A slot's state: free, being filled (the handler passes it over), or what to undo.
enum SlotState : int { kFree = 0, kFilling, kRemove, kChild };

struct Slot {
    std::atomic<int> state{kFree};
    int descriptor = -1;  // or the directory of the name to remove, or the child's process id
    char name[PATH_MAX];
};
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the slots");

Slot slots[kSlots];

// The signals handled: every one a program can catch whose default action ends it, but for the
// file-size limit's (ignored from the start, FailWritesPastSizeLimit) and those a fault of the
// program itself raises (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS), which
// leave what they leave as a crash does.
struct HandledSignals {
    int numbers[64];
    int count = 0;
    sigset_t set;

    HandledSignals() {
        sigemptyset(&set);
        for (int signal_number : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1,
                                  SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO, SIGPWR
#ifdef SIGSTKFLT
                                  ,
                                  SIGSTKFLT
#endif
             }) {
            Add(signal_number);
        }
        for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
            Add(signal_number);
        }
    }
    void Add(int signal_number) {
        if (count == static_cast<int>(sizeof numbers / sizeof numbers[0])) return;
        numbers[count++] = signal_number;
        sigaddset(&set, signal_number);
    }
};

// Made before any handler is installed; the handler itself does not read it.
const HandledSignals& Handled() {
    static const HandledSignals handled;
    return handled;
}

// Children first: a child still running could write a file after it was removed below.
void EndChildren(int signal_number) {
    for (Slot& slot : slots) {
        if (slot.state.load(std::memory_order_acquire) != kChild) continue;
        pid_t child = static_cast<pid_t>(slot.descriptor);
        kill(child, signal_number);
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

void UndoRegistered() {
    for (Slot& slot : slots) {
        int state = slot.state.load(std::memory_order_acquire);
        if (state == kRemove) unlinkat(slot.descriptor, slot.name, 0);
    }
}

void OnSignal(int signal_number) {
    int saved_errno = errno;
    EndChildren(signal_number);
    UndoRegistered();
    struct sigaction default_action;
    std::memset(&default_action, 0, sizeof default_action);
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(signal_number, &default_action, nullptr);
    // The signal is blocked while its handler runs: it is delivered, now at its default action,
    // when the handler returns.
    raise(signal_number);
    errno = saved_errno;
}

// Checked at every registration, so that a signal whose action was set back to the default
// since (in a child process, say) is handled again.
void InstallHandler() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnSignal;
    const HandledSignals& handled = Handled();
    action.sa_mask = handled.set;
    for (int i = 0; i < handled.count; ++i) {
        int signal_number = handled.numbers[i];
        struct sigaction current;
        if (sigaction(signal_number, nullptr, &current) != 0) continue;
        // An ignored signal stays ignored, and a handler of the program's own stays.
        if ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL) {
            sigaction(signal_number, &action, nullptr);
        }
    }
}

// Takes a free slot and fills it as `state` with `descriptor` (or a child's process id) and a
// copy of `name` (`length` bytes) when given; the slot's token, or -1 when the table is full.
int Register(int state, int descriptor, const char* name = nullptr, size_t length = 0) {
    InstallHandler();
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (!slots[i].state.compare_exchange_strong(expected, kFilling)) continue;
        slots[i].descriptor = descriptor;
        if (name != nullptr) std::memcpy(slots[i].name, name, length + 1);
        slots[i].state.store(state, std::memory_order_release);
        return i;
    }
    return -1;
}

}  // namespace

int SignalCleanup::RemoveOnSignal(const char* name) { return RemoveOnSignalAt(AT_FDCWD, name); }

int SignalCleanup::RemoveOnSignalAt(int directory, const char* name) {
    size_t length = std::strlen(name);
    if (length >= PATH_MAX) return -1;
    return Register(kRemove, directory, name, length);
}

int SignalCleanup::PassOnTo(int process_id) { return Register(kChild, process_id); }

void SignalCleanup::FailWritesPastSizeLimit() {
    struct sigaction current;
    if (sigaction(SIGXFSZ, nullptr, &current) != 0) return;
    if ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL) {
        signal(SIGXFSZ, SIG_IGN);
    }
}

void SignalCleanup::Unblock(sigset_t* mask) {
    const HandledSignals& handled = Handled();
    for (int i = 0; i < handled.count; ++i) sigdelset(mask, handled.numbers[i]);
}

void SignalCleanup::Forget(int token) {
    if (token < 0 || token >= kSlots) return;
    slots[token].state.store(kFree, std::memory_order_release);
}

SignalCleanup::Hold::Hold() {
    pthread_sigmask(SIG_BLOCK, &Handled().set, reinterpret_cast<sigset_t*>(saved_));
}

SignalCleanup::Hold::~Hold() {
    pthread_sigmask(SIG_SETMASK, reinterpret_cast<sigset_t*>(saved_), nullptr);
}
