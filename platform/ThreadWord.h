// ThreadWord: one machine word per thread, kept under a POSIX thread-specific data key rather
// than in thread-local storage. Code of ours that a process loads at run time (the builtin
// libraries and the platform layer inside them) keeps its per-thread values here: the loader
// gives a library loaded at run time its thread-local storage lazily, at the first use in each
// thread, and glibc ends the whole process ("cannot allocate memory for thread-local data") when
// that allocation fails. A thread-specific data key needs no allocation for the first keys of a
// process and reports a failure where one is needed.
//
// Constant-initialized, so it may be used from any static constructor; the key is made at the
// first Set and deleted with the object (when the library is unloaded), so no destructor of an
// unloaded library is ever called at a thread's exit. A thread may be without a slot of its own
// (every key of the process taken, or its slot could not be allocated): what it sets is then
// lost, or, for words that make sense to every thread, goes to one word shared by all threads,
// which every thread without its own then sees (a word of 0 counts as none).
#pragma once

#include <atomic>
#include <cstdint>

class ThreadWord {
   public:
    // Called at a thread's exit with its word (as a pointer), where the word is not 0.
    using Release = void (*)(void* word);

    enum class WithoutSlot { kLost, kShared };

    constexpr explicit ThreadWord(WithoutSlot without_slot = WithoutSlot::kLost,
                                  Release release = nullptr) noexcept
        : without_slot_(without_slot), release_(release) {}
    ~ThreadWord();
    ThreadWord(const ThreadWord&) = delete;
    ThreadWord& operator=(const ThreadWord&) = delete;

    // The calling thread's word; 0 until it sets one.
    std::uintptr_t Get() const noexcept;
    // Sets the calling thread's word. False where the thread has no slot of its own: the word
    // is lost or went to the shared word (Release is never called for that one).
    bool Set(std::uintptr_t word) noexcept;
    // As Set, but never to the shared word: for a word that owns memory. False, with nothing
    // stored, where the thread has no slot of its own.
    bool SetOwn(std::uintptr_t word) noexcept;

   private:
    static constexpr int kNoKey = -1;
    static constexpr int kDeleted = -2;

    int Key() noexcept;

    WithoutSlot without_slot_;
    Release release_;
    std::atomic<int> key_{kNoKey};
    std::atomic<std::uintptr_t> shared_{0};
    std::atomic<bool> shared_used_{false};
};
