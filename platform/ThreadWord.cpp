/*
 * Makes ThreadWord's pthread key lazily on the first Set, publishing it through an atomic with a
 * compare-exchange so racing threads agree on one key, and deletes it when the object is
 * destroyed. Get reads the calling thread's slot and falls back to the shared word only when that
 * slot is empty and some thread has stored into the shared word.
 */
#include "platform/ThreadWord.h"

#include <pthread.h>

namespace {

// pthread_key_t is an unsigned int on Linux; the object keeps it as an int at or above 0.
static_assert(sizeof(pthread_key_t) <= sizeof(int));

}  // namespace

ThreadWord::~ThreadWord() {
    // Leaves kDeleted rather than kNoKey, so a Set after destruction gets a negative key from Key
    // and never creates a new one.
    int key = key_.exchange(kDeleted, std::memory_order_acq_rel);
    if (key >= 0) pthread_key_delete(static_cast<pthread_key_t>(key));
}

int ThreadWord::Key() noexcept {
    int key = key_.load(std::memory_order_acquire);
    if (key != kNoKey) return key;
    pthread_key_t made;
    if (pthread_key_create(&made, release_) != 0) return kNoKey;
    int expected = kNoKey;
    if (key_.compare_exchange_strong(expected, static_cast<int>(made), std::memory_order_acq_rel)) {
        return static_cast<int>(made);
    }
    // Another thread published its key first: the key made here is deleted, and the winner's, left
    // in expected by the failed exchange, is used.
    pthread_key_delete(made);
    return expected;
}

std::uintptr_t ThreadWord::Get() const noexcept {
    int key = key_.load(std::memory_order_acquire);
    if (key >= 0) {
        void* value = pthread_getspecific(static_cast<pthread_key_t>(key));
        if (value != nullptr || !shared_used_.load(std::memory_order_relaxed)) {
            return reinterpret_cast<std::uintptr_t>(value);
        }
    }
    return shared_.load(std::memory_order_relaxed);
}

bool ThreadWord::SetOwn(std::uintptr_t word) noexcept {
    int key = Key();
    return key >= 0 &&
           pthread_setspecific(static_cast<pthread_key_t>(key), reinterpret_cast<void*>(word)) == 0;
}

bool ThreadWord::Set(std::uintptr_t word) noexcept {
    if (SetOwn(word)) return true;
    if (without_slot_ == WithoutSlot::kShared) {
        shared_used_.store(true, std::memory_order_relaxed);
        shared_.store(word, std::memory_order_relaxed);
    }
    return false;
}
