#include "platform/InterruptGuard.h"

#include <signal.h>

#include <cstring>

namespace {

constexpr int kSignals[2] = {SIGINT, SIGQUIT};
static_assert(sizeof(struct sigaction) <= 256, "saved handler does not fit");

}  // namespace

InterruptGuard::InterruptGuard() {
    struct sigaction ignore;
    std::memset(&ignore, 0, sizeof ignore);
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (int i = 0; i < 2; ++i) {
        sigaction(kSignals[i], &ignore, reinterpret_cast<struct sigaction*>(saved_[i]));
    }
}

InterruptGuard::~InterruptGuard() {
    for (int i = 0; i < 2; ++i) {
        sigaction(kSignals[i], reinterpret_cast<struct sigaction*>(saved_[i]), nullptr);
    }
}
