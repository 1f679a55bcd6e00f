#include "platform/StackThread.h"

#include <pthread.h>

#include <climits>

namespace {

struct Job {
    void (*body)(void*);
    void* context;
};

void* RunJob(void* argument) {
    Job* job = static_cast<Job*>(argument);
    job->body(job->context);
    return nullptr;
}

}  // namespace

bool RunWithStack(std::size_t stack_bytes, void (*body)(void*), void* context) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    if (stack_bytes < static_cast<std::size_t>(PTHREAD_STACK_MIN)) {
        stack_bytes = static_cast<std::size_t>(PTHREAD_STACK_MIN);
    }
    Job job{body, context};
    pthread_t thread;
    bool started = pthread_attr_setstacksize(&attributes, stack_bytes) == 0 &&
                   pthread_create(&thread, &attributes, RunJob, &job) == 0;
    pthread_attr_destroy(&attributes);
    if (!started) return false;
    return pthread_join(thread, nullptr) == 0;
}
