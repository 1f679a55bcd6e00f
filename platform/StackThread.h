// Threads whose stack has a chosen size. A std::thread takes a stack as large as the stack limit
// (8 MiB of address space by default) and, once it allocates, an arena of the C library's
// malloc of its own (64 MiB of address space, kept after the thread ends); under an
// address-space limit a few such threads leave the program no room for its work.
#pragma once

#include <cstddef>

// Runs body(context) on a thread with a stack of `stack_bytes` (rounded up to the system's
// minimum) and returns when it has finished; false when the thread could not be started.
bool RunWithStack(std::size_t stack_bytes, void (*body)(void*), void* context);

// A thread that runs body(context) with a stack of a chosen size until its owner joins it. It
// is joined when destroyed. Its stack is mapped for it and unmapped when it is joined, so that
// the address space comes back at once (the C library keeps the stacks it made itself for
// later threads).
class StackThread {
   public:
    StackThread() = default;
    ~StackThread() { Join(); }
    StackThread(StackThread&& other) noexcept;
    StackThread& operator=(StackThread&& other) noexcept;
    StackThread(const StackThread&) = delete;
    StackThread& operator=(const StackThread&) = delete;

    // Starts the thread with a stack of `stack_bytes` (rounded up to the system's minimum);
    // false, with no thread, when it could not be made (as for lack of memory). REQUIRES: not
    // started.
    bool Start(std::size_t stack_bytes, void (*body)(void*), void* context);
    // Waits for the thread to end; nothing when there is none. Its stack is given back.
    void Join();
    bool Started() const { return started_; }

   private:
    unsigned long handle_ = 0;  // the pthread_t
    void* stack_ = nullptr;     // the mapping: a guard page, then the stack
    std::size_t mapped_ = 0;
    bool started_ = false;
};

// From now on the threads this process makes allocate from the arena of the main thread instead
// of one each, which costs them a lock around some allocations but no address space of their
// own. Has effect only before a thread other than the main one has allocated memory. Nothing in
// a build with the address sanitizer, whose allocator has no arenas.
void ShareMallocArena();

// From now on the main arena grows by what each allocation needs, rounded up to pages, instead of
// 128 KiB ahead of it, and blocks of 16 KiB and more are mapped on their own, given back to the
// system when freed: under an address-space limit an allocation then fails only where its own
// pages do not fit, and freed blocks leave no holes in the heap that the limit still counts.
// Nothing in a build with the address sanitizer.
void KeepMallocHeapTight();

// The address-space limit of the process (RLIMIT_AS) in bytes; 0 when there is none.
std::size_t AddressSpaceLimit();
