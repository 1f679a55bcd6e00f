/*
 * Runs a function on a pthread whose stack is an anonymous mapping made here, with an inaccessible
 * guard page at its low end. Start maps and protects that memory and hands RunOwnJob a heap Job,
 * which the new thread copies and frees. Join waits for the thread and then unmaps the stack; the
 * destructor and move assignment both call it.
 */
#include "platform/StackThread.h"

#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/ResourceLimit.h"

// handle_ is declared as an unsigned long, so the pthread_t from pthread_create is stored in it
// and cast back in Join; this assertion keeps that round trip exact.
static_assert(std::is_same_v<pthread_t, unsigned long>, "StackThread keeps a pthread_t");

namespace {

struct Job {
    void (*body)(void*);
    void* context;
};

// What a StackThread runs: the job is copied to the thread's own stack before the starter may
// go on.
void* RunOwnJob(void* argument) {
    Job* job = static_cast<Job*>(argument);
    Job own = *job;
    delete job;
    own.body(own.context);
    return nullptr;
}

}  // namespace

bool RunWithStack(std::size_t stack_bytes, void (*body)(void*), void* context) {
    StackThread thread;
    if (!thread.Start(stack_bytes, body, context)) return false;
    thread.Join();
    return true;
}

// The moved-from object is left not started and without a mapping, so its destructor joins
// nothing; handle_ is copied but not reset, since only started_ decides whether it is used.
StackThread::StackThread(StackThread&& other) noexcept
    : handle_(other.handle_),
      stack_(std::exchange(other.stack_, nullptr)),
      mapped_(std::exchange(other.mapped_, 0)),
      started_(std::exchange(other.started_, false)) {}

StackThread& StackThread::operator=(StackThread&& other) noexcept {
    if (this != &other) {
        // A thread this object still owns is joined first; otherwise nothing would ever join it or
        // unmap its stack.
        Join();
        handle_ = other.handle_;
        stack_ = std::exchange(other.stack_, nullptr);
        mapped_ = std::exchange(other.mapped_, 0);
        started_ = std::exchange(other.started_, false);
    }
    return *this;
}

bool StackThread::Start(std::size_t stack_bytes, void (*body)(void*), void* context) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    if (stack_bytes < static_cast<std::size_t>(PTHREAD_STACK_MIN)) {
        stack_bytes = static_cast<std::size_t>(PTHREAD_STACK_MIN);
    }
    // Rounds up to whole pages: with 4096-byte pages and a request above the minimum, 20000
    // becomes 20480, and 24576 bytes are mapped with the guard.
    stack_bytes = (stack_bytes + page - 1) / page * page;
    // A page below the stack stays inaccessible: running over the stack faults there.
    const std::size_t mapped = stack_bytes + page;
    void* stack = mmap(nullptr, mapped, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK | MAP_NORESERVE, -1, 0);
    if (stack == MAP_FAILED) return false;
    Job* job = nullptr;
    pthread_attr_t attributes;
    bool started = false;
    if (mprotect(stack, page, PROT_NONE) == 0 &&
        (job = new (std::nothrow) Job{body, context}) != nullptr &&
        pthread_attr_init(&attributes) == 0) {
        pthread_t thread;
        started = pthread_attr_setstack(&attributes, static_cast<char*>(stack) + page,
                                        stack_bytes) == 0 &&
                  pthread_create(&thread, &attributes, RunOwnJob, job) == 0;
        pthread_attr_destroy(&attributes);
        if (started) handle_ = thread;
    }
    // On success the Job belongs to the new thread, which deletes it; it is deleted here only when
    // no thread got it.
    if (!started) {
        delete job;
        munmap(stack, mapped);
        return false;
    }
    stack_ = stack;
    mapped_ = mapped;
    started_ = true;
    return true;
}

void StackThread::Join() {
    if (!started_) return;
    pthread_join(static_cast<pthread_t>(handle_), nullptr);
    // Unmapped only after pthread_join returns, once the thread no longer runs on that stack.
    munmap(stack_, mapped_);
    stack_ = nullptr;
    mapped_ = 0;
    started_ = false;
}

void ShareMallocArena() {
#if !defined(__SANITIZE_ADDRESS__)
    mallopt(M_ARENA_MAX, 1);
#endif
}

void KeepMallocHeapTight() {
#if !defined(__SANITIZE_ADDRESS__)
    mallopt(M_TOP_PAD, 0);
    mallopt(M_MMAP_THRESHOLD, 16 * 1024);
#endif
}

std::size_t AddressSpaceLimit() {
    rlim_t limit = 0;
    return platform_internal::SoftLimit(RLIMIT_AS, &limit) ? static_cast<std::size_t>(limit) : 0;
}
