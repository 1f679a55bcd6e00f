#include "tests/builtins/support/ChildCalls.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime (GCC ships no header for them).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                             size_t),
                                                         void (*free_hook)(const volatile void*));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void* block);
#endif

namespace {

#if defined(__SANITIZE_ADDRESS__)
std::atomic<bool> counting{false};
std::atomic<int64_t> held{0};

void CountMalloc(const volatile void*, size_t size) {
    if (counting.load(std::memory_order_relaxed) &&
        held.fetch_add(static_cast<int64_t>(size)) + static_cast<int64_t>(size) >
            ChildCalls::kMemoryBound) {
        _exit(ChildCalls::kMemoryExit);
    }
}
void CountFree(const volatile void* block) {
    if (counting.load(std::memory_order_relaxed)) {
        held.fetch_sub(static_cast<int64_t>(__sanitizer_get_allocated_size(block)));
    }
}

void InstallHooks() {
    static bool hooked = __sanitizer_install_malloc_and_free_hooks(CountMalloc, CountFree);
    (void)hooked;
}

void BoundMemory() {
    held = 0;
    counting = true;
}
#else
void InstallHooks() {}

// What the child has now and the bound.
void BoundMemory() {
    std::ifstream status("/proc/self/status");
    std::string line;
    int64_t kilobytes = 0;
    while (std::getline(status, line)) {
        if (line.rfind("VmSize:", 0) == 0) kilobytes = std::stoll(line.substr(7));
    }
    rlimit limit;
    limit.rlim_cur = limit.rlim_max =
        static_cast<rlim_t>(kilobytes * 1024 + ChildCalls::kMemoryBound);
    setrlimit(RLIMIT_AS, &limit);
}
#endif

// The processor time `process` (a child not yet waited for) has used, its threads' together.
std::chrono::nanoseconds ProcessorTime(pid_t process) {
    clockid_t clock;
    timespec used{};
    if (clock_getcpuclockid(process, &clock) != 0 || clock_gettime(clock, &used) != 0) {
        return std::chrono::nanoseconds(0);
    }
    return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
}

}  // namespace

ChildCalls::ChildCalls(std::string report_prefix, std::chrono::milliseconds cpu_bound,
                       std::chrono::milliseconds idle_bound)
    : prefix_(std::move(report_prefix)), cpu_bound_(cpu_bound), idle_bound_(idle_bound) {
    InstallHooks();
}

ChildCalls::~ChildCalls() { Finish(); }

void ChildCalls::Run(std::vector<std::string> labels, std::function<void(size_t)> call) {
    if (labels.empty()) return;
    Start(std::make_shared<Group>(Group{std::move(labels), std::move(call)}), 0);
}

void ChildCalls::Start(std::shared_ptr<Group> group, size_t first) {
    while (running_.size() >= kAtOnce) Reap();
    Child child{std::move(group), first, prefix_ + std::to_string(next_++)};
    const std::string& label = child.group->labels[first];
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) {
        failures_.push_back(label + ": no pipe");
        return;
    }
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        failures_.push_back(label + ": fork failed");
        return;
    }
    if (pid == 0) {
        close(pipe_ends[0]);
        int report = open(child.report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (report >= 0) dup2(report, 2);
        for (size_t i = first; i < child.group->labels.size(); i++) {
            unsigned char begun = 1;
            if (write(pipe_ends[1], &begun, 1) != 1) _exit(1);
            BoundMemory();
            child.group->call(i);
        }
        // Without running exit handlers: the parent's objects are the parent's to end.
        _exit(0);
    }
    close(pipe_ends[1]);
    child.pid = pid;
    child.progress = pipe_ends[0];
    child.grew = std::chrono::steady_clock::now();
    running_.push_back(std::move(child));
}

std::vector<std::string> ChildCalls::Finish() {
    while (!running_.empty()) Reap();
    return failures_;
}

void ChildCalls::Reap() {
    std::vector<pollfd> fds;
    for (const Child& child : running_) fds.push_back({child.progress, POLLIN, 0});
    poll(fds.data(), fds.size(), 100);
    std::vector<std::pair<std::shared_ptr<Group>, size_t>> restarts;
    for (size_t i = running_.size(); i-- > 0;) {
        Child& child = running_[i];
        unsigned char bytes[64];
        bool ended = false;
        if (fds[i].revents & (POLLIN | POLLHUP)) {
            ssize_t n = read(child.progress, bytes, sizeof bytes);
            if (n > 0) {
                child.begun += static_cast<size_t>(n);
                child.cpu_at_begin = child.cpu_seen = ProcessorTime(child.pid);
                child.grew = std::chrono::steady_clock::now();
            } else {
                ended = true;
            }
        }
        // The call under way: the last one begun (the first when none has begun yet).
        const size_t current = child.first + child.begun - (child.begun > 0);
        const std::string& label = child.group->labels[current];
        int status = 0;
        std::string failure;
        if (!ended) {
            failure = Hang(child);
            if (failure.empty()) continue;
            kill(child.pid, SIGKILL);
            waitpid(child.pid, &status, 0);
        } else {
            waitpid(child.pid, &status, 0);
            failure = Judge(status, child.report);
        }
        if (!failure.empty()) {
            failures_.push_back(label + ": " + failure);
            // The calls after the one that failed go on in a new child.
            if (current + 1 < child.group->labels.size()) {
                restarts.emplace_back(child.group, current + 1);
            }
        }
        close(child.progress);
        std::remove(child.report.c_str());
        running_.erase(running_.begin() + static_cast<long>(i));
    }
    for (auto& [group, first] : restarts) Start(std::move(group), first);
}

std::string ChildCalls::Hang(Child& child) const {
    const auto now = std::chrono::steady_clock::now();
    const std::chrono::nanoseconds used = ProcessorTime(child.pid);
    if (used > child.cpu_seen) {
        child.cpu_seen = used;
        child.grew = now;
    }
    if (used - child.cpu_at_begin > cpu_bound_) {
        return "used more processor time than the bound (" + std::to_string(cpu_bound_.count()) +
               " ms)";
    }
    if (now - child.grew > idle_bound_) {
        return "used no processor time for longer than the bound (" +
               std::to_string(idle_bound_.count()) + " ms): it waits for what does not come";
    }
    return std::string();
}

std::string ChildCalls::Judge(int status, const std::string& report) {
    std::ifstream in(report);
    std::string printed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (WIFSIGNALED(status)) {
        return "killed by signal " + std::to_string(WTERMSIG(status)) +
               (printed.empty() ? "" : ": " + printed);
    }
    if (WEXITSTATUS(status) == kMemoryExit) return "took more memory than the bound";
    if (WEXITSTATUS(status) != 0) {
        return "exit status " + std::to_string(WEXITSTATUS(status)) + ": " + printed;
    }
    for (const char* sign : {"runtime error", "Sanitizer", "==ERROR"}) {
        if (printed.find(sign) != std::string::npos) return "sanitizer report: " + printed;
    }
    return std::string();
}
