#include "platform/OutOfMemoryReadiness.h"

#include <alloca.h>
#include <setjmp.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <new>

#include "platform/ResourceLimit.h"

namespace platform {
namespace {

sigjmp_buf touch_failed;
// What the handler below runs on: the main stack has no room left when it is called.
alignas(64) char handler_stack[16 << 10];

void TouchFailed(int) { siglongjmp(touch_failed, 1); }

// Writes a byte in each page of |size| bytes below this frame, from the top down.
__attribute__((noinline)) void TouchStack(std::size_t size) {
    volatile char* block = static_cast<volatile char*>(alloca(size));
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    for (std::size_t at = size; at > page; at -= page) block[at - 1] = 0;
    block[0] = 0;
}

// The reserve, a quarter of the stack size limit at most.
std::size_t StackReserve() {
    rlim_t stack = 0;
    if (platform_internal::SoftLimit(RLIMIT_STACK, &stack) && stack / 4 < kStackReserve)
        return stack / 4;
    return kStackReserve;
}

// Touches the reserve. Under an address-space limit the kernel may refuse to grow the stack that
// far, which raises SIGSEGV: that is caught (on a stack of its own) and answers false.
bool ReserveStack(std::size_t size) {
    rlim_t address_space = 0;
    stack_t handler = {};
    handler.ss_sp = handler_stack;
    handler.ss_size = sizeof handler_stack;
    stack_t previous_stack;
    if (!platform_internal::SoftLimit(RLIMIT_AS, &address_space) ||
        sigaltstack(&handler, &previous_stack) != 0) {
        TouchStack(size);
        return true;
    }
    struct sigaction action = {};
    action.sa_handler = TouchFailed;
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    struct sigaction previous_action;
    sigaction(SIGSEGV, &action, &previous_action);
    volatile bool touched = false;
    if (sigsetjmp(touch_failed, 1) == 0) {
        TouchStack(size);
        touched = true;
    }
    sigaction(SIGSEGV, &previous_action, nullptr);
    sigaltstack(&previous_stack, nullptr);
    return touched;
}

// Whether the heap can give kHeapRoom now; the block is given back at once. The C++ runtime's
// reserve for exceptions is smaller, so a heap that could not give it cannot give this.
bool HeapHasRoom() {
    void* volatile room = std::malloc(kHeapRoom);
    if (room == nullptr) return false;
    std::free(room);
    return true;
}

__attribute__((noinline)) void ThrowOnce() { throw std::bad_alloc(); }

}  // namespace

bool PrepareForOutOfMemory() {
    if (!ReserveStack(StackReserve()) || !HeapHasRoom()) return false;
    try {
        ThrowOnce();
    } catch (const std::bad_alloc&) {
    }
    return true;
}

}  // namespace platform
