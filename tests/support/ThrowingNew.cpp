// Allocation functions for a program under test, preloaded into it (LD_PRELOAD): operator new
// takes its memory from malloc and throws std::bad_alloc where malloc gives none, as the C++
// library's own does. The address sanitizer's operator new ends the program instead, whatever
// its options; with these, a sanitized program whose malloc is made to fail (the sanitizer's
// allocator_may_return_null and max_allocation_size_mb) meets a failed allocation as it does in
// use. Built without the sanitizers: its malloc and free are the program's.
//
// THROWING_NEW_FAIL_AFTER=<count> in the environment makes every allocation after the first
// <count> fail, as in a run whose work has filled the memory it may have: the program runs out
// of memory part of the way through, and nothing allocates again after that.
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long long> taken{0};

// The count of allocations that succeed; -1 for no such bound.
long long FailAfter() {
    static const long long count = [] {
        const char* text = std::getenv("THROWING_NEW_FAIL_AFTER");
        return text != nullptr ? std::atoll(text) : -1;
    }();
    return count;
}

// Counts the allocation; true when it is past the bound.
bool Refused() {
    const long long bound = FailAfter();
    return bound >= 0 && taken.fetch_add(1, std::memory_order_relaxed) >= bound;
}

void* Take(std::size_t size) { return Refused() ? nullptr : std::malloc(size != 0 ? size : 1); }

void* TakeAligned(std::size_t size, std::align_val_t alignment) {
    if (Refused()) return nullptr;
    void* block = nullptr;
    std::size_t bytes = static_cast<std::size_t>(alignment);
    if (bytes < sizeof(void*)) bytes = sizeof(void*);
    if (posix_memalign(&block, bytes, size != 0 ? size : 1) != 0) return nullptr;
    return block;
}

void* TakeOrThrow(void* block) {
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

}  // namespace

void* operator new(std::size_t size) { return TakeOrThrow(Take(size)); }
void* operator new[](std::size_t size) { return TakeOrThrow(Take(size)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Take(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Take(size); }
void* operator new(std::size_t size, std::align_val_t alignment) {
    return TakeOrThrow(TakeAligned(size, alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return TakeOrThrow(TakeAligned(size, alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return TakeAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return TakeAligned(size, alignment);
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(block);
}
