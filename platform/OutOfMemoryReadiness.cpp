#include "platform/OutOfMemoryReadiness.h"

#include <alloca.h>
#include <setjmp.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <new>

namespace platform {
namespace {

sigjmp_buf touch_failed;
// What the handler below runs on: the main stack has no room left when it is called.
alignas(64) char handler_stack[16 << 10];

void TouchFailed(int) { siglongjmp(touch_failed, 1); }

// Writes a byte in each page of |size| bytes below this frame, from the top down. It calls
// nothing: a call here (a lazily bound one above all, whose binding takes KiB of stack) would run
// below the block, on stack that may not be there.
__attribute__((noinline)) void TouchStack(std::size_t size, std::size_t page) {
    volatile char* block = static_cast<volatile char*>(alloca(size));
    for (std::size_t at = size; at > page; at -= page) block[at - 1] = 0;
    block[0] = 0;
}

// Touches the reserve. The kernel refuses to grow the stack past the stack size limit, or past
// the address-space limit, by SIGSEGV: that is caught (on a stack of its own) and answers false.
bool ReserveStack(std::size_t size) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    stack_t handler = {};
    handler.ss_sp = handler_stack;
    handler.ss_size = sizeof handler_stack;
    stack_t previous_stack;
    if (sigaltstack(&handler, &previous_stack) != 0) {
        TouchStack(size, page);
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
        TouchStack(size, page);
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
    if (!ReserveStack(kStackReserve) || !HeapHasRoom()) return false;
    try {
        ThrowOnce();
    } catch (const std::bad_alloc&) {
    }
    return true;
}

}  // namespace platform
