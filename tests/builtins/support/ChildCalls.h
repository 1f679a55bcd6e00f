// Runs calls in child processes, a few children at a time, and collects what became of each
// call: nothing when it returned cleanly, else why not (a signal, a sanitizer report, an exit
// status, a hang, or holding more memory than the bound). The calls of one
// group share a child, one after the other (a fork costs tens of milliseconds under the
// sanitizers); each has its own memory and time bound and is named on failure. When a call ends
// its child, a new child goes on with the calls after it.
//
//   ChildCalls children(scratch + "/report-");
//   children.Run({"a with x = 0", "a with x = 1"}, [&](size_t i) { ... });
//   for (const std::string& failure : children.Finish()) ADD_FAILURE() << failure;
//
// A call hangs by what it does, not by how long it takes on the clock: it has used more processor
// time than the bound (it spins), or its child has used none for a while (it waits for what never
// comes). A call that is slow only for want of a processor, on a busy machine, does not hang. The
// failure of a hang says where the child is, thread by thread: its state, wait channel and system
// call and the kernel's stack (from /proc, where this user may read them), then each thread's
// stack as gdb tells it, where gdb is installed.
//
// The process that runs the calls has one thread when it forks a child: a lock that another thread
// held at the fork (the allocator's, the sanitizer's, the C library's) would stay held in the
// child, and a call that needs it would wait for ever. With more threads no child is forked: the
// calls are not made, and the first of each batch fails saying why.
//
// The memory bound: under AddressSanitizer the address space is the shadow's, so the child
// counts the bytes it holds through the allocator's hooks and ends itself beyond the bound;
// elsewhere the child's address space (RLIMIT_AS) is bounded to what it has plus the bound.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ChildCalls {
   public:
    static constexpr int64_t kMemoryBound = int64_t{384} << 20;
    // The exit status of a child that held more memory than the bound.
    static constexpr int kMemoryExit = 97;

    explicit ChildCalls(std::string report_prefix,
                        std::chrono::milliseconds cpu_bound = std::chrono::seconds(60),
                        std::chrono::milliseconds idle_bound = std::chrono::seconds(60));
    ~ChildCalls();
    ChildCalls(const ChildCalls&) = delete;
    ChildCalls& operator=(const ChildCalls&) = delete;

    // Runs call(0) to call(labels.size() - 1) in a child, waiting first while enough children
    // are running.
    void Run(std::vector<std::string> labels, std::function<void(size_t)> call);

    // Waits for the rest; the failures, one text each.
    std::vector<std::string> Finish();

   private:
    static constexpr size_t kAtOnce = 3;
    struct Group {
        std::vector<std::string> labels;
        std::function<void(size_t)> call;
    };
    struct Child {
        std::shared_ptr<Group> group;
        size_t first = 0;  // the group's first call this child makes
        std::string report;
        pid_t pid = -1;
        int progress = -1;                        // the pipe's read end: a byte per call begun
        size_t begun = 0;                         // calls begun so far
        std::chrono::nanoseconds cpu_at_begin{};  // the child's processor time as the call began
        std::chrono::nanoseconds cpu_seen{};      // ... when last read
        std::chrono::steady_clock::time_point grew{};  // when that last grew
    };

    void Start(std::shared_ptr<Group> group, size_t first);
    // Reads the children's progress and reaps those that ended, waiting up to a moment.
    void Reap();
    static std::string Judge(int status, const std::string& report);
    // Why the call under way in `child` hangs; empty while it does not.
    std::string Hang(Child& child) const;

    std::string prefix_;
    std::chrono::milliseconds cpu_bound_;
    std::chrono::milliseconds idle_bound_;
    int next_ = 0;
    std::vector<Child> running_;
    std::vector<std::string> failures_;
};
