/*
 * Each guard sets SIGQUIT to ignored, keeps the prior sigaction in its opaque buffer and links
 * itself in front of the previous active guard; the destructor restores both, which assumes guards
 * end in reverse order of creation.
 */
#include "platform/InterruptGuard.h"

#include <signal.h>

#include <cstring>

namespace {

constexpr int kSignals[InterruptGuard::kGuarded] = {SIGQUIT};
static_assert(sizeof(struct sigaction) <= 256, "saved handler does not fit");

// The innermost active guard; no program of ours runs guards on several threads.
const InterruptGuard* active_guard = nullptr;

}  // namespace

InterruptGuard::InterruptGuard() {
    struct sigaction ignore;
    std::memset(&ignore, 0, sizeof ignore);
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (int i = 0; i < kGuarded; ++i) {
        sigaction(kSignals[i], &ignore, reinterpret_cast<struct sigaction*>(saved_[i]));
    }
    previous_ = active_guard;
    active_guard = this;
}

int InterruptGuard::SignalsToRestoreInChild(int signals[kGuarded]) {
    if (active_guard == nullptr) return 0;
    int count = 0;
    for (int i = 0; i < kGuarded; ++i) {
        const auto* saved = reinterpret_cast<const struct sigaction*>(active_guard->saved_[i]);
        // Reported only when the handling before the innermost guard was not SIG_IGN, so a signal
        // the program already ignored stays ignored in the child.
        if (saved->sa_handler != SIG_IGN) signals[count++] = kSignals[i];
    }
    return count;
}

InterruptGuard::~InterruptGuard() {
    active_guard = previous_;
    for (int i = 0; i < kGuarded; ++i) {
        sigaction(kSignals[i], reinterpret_cast<struct sigaction*>(saved_[i]), nullptr);
    }
}
