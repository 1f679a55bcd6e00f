// The largest block a fuzz target's input may ask for at once. An input of the few KiB or MiB a
// target takes that makes a reader ask for more is memory out of proportion to the input: under
// AddressSanitizer (the replay of `make test` and the fuzzing build alike) the process reports it
// and aborts, which libFuzzer keeps as a finding. Elsewhere nothing is checked.
//
//   LimitMalloc(256 << 20);   // in LLVMFuzzerInitialize
//
// The smallest limit set holds. The replay driver sets libFuzzer's own default (2 GiB, as
// -malloc_limit_mb), so a saved input that went over it stays a failure.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define ZIRK_FUZZ_MALLOC_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZIRK_FUZZ_MALLOC_HOOKS 1
#endif
#endif

#if defined(ZIRK_FUZZ_MALLOC_HOOKS)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                             size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace zirk_fuzz {

inline std::atomic<size_t> malloc_limit{0};

inline void CheckMalloc(const volatile void* /*block*/, size_t size) {
    const size_t limit = malloc_limit.load(std::memory_order_relaxed);
    if (limit == 0 || size <= limit) return;
    // No allocation here: the hook runs inside malloc.
    char message[160];
    int length = std::snprintf(message, sizeof message,
                               "==ERROR: out-of-memory (malloc(%zu)): over this fuzz target's "
                               "limit of %zu MiB for one block\n",
                               size, limit >> 20);
    if (length > 0) {
        ssize_t written = write(2, message, std::min(size_t(length), sizeof message - 1));
        (void)written;
    }
    std::abort();
}

// The runtime takes the hooks only in pairs.
inline void IgnoreFree(const volatile void* /*block*/) {}

}  // namespace zirk_fuzz

inline void LimitMalloc(size_t bytes) {
#if defined(ZIRK_FUZZ_MALLOC_HOOKS)
    size_t current = zirk_fuzz::malloc_limit.load();
    if (current == 0) {
        __sanitizer_install_malloc_and_free_hooks(zirk_fuzz::CheckMalloc, zirk_fuzz::IgnoreFree);
    }
    while ((current == 0 || bytes < current) &&
           !zirk_fuzz::malloc_limit.compare_exchange_weak(current, bytes)) {
    }
#else
    (void)bytes;
#endif
}
