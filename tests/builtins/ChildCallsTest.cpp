// ChildCalls judges a hang by what a call does: a call starved of the processor by other work is
// slow but not hung; a call that spins or waits for ever is.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/builtins/support/ChildCalls.h"
#include "tests/support/TempDir.h"

namespace {

using std::chrono::milliseconds;

std::chrono::nanoseconds OwnProcessorTime() {
    timespec used{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
}

// Works the processor until this process has used `amount` more of it.
void Spin(std::chrono::nanoseconds amount) {
    const auto until = OwnProcessorTime() + amount;
    while (OwnProcessorTime() < until) {
    }
}

// The first processor this process may run on.
int FirstProcessor() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 0;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) return cpu;
    }
    return 0;
}

void RunOn(int cpu) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    sched_setaffinity(0, sizeof one, &one);
}

// A process that works one processor at the usual priority while it lives.
class Competitor {
   public:
    explicit Competitor(int cpu) {
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            RunOn(cpu);
            for (;;) {
            }
        }
    }
    ~Competitor() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    Competitor(const Competitor&) = delete;
    Competitor& operator=(const Competitor&) = delete;
    bool Running() const { return pid_ > 0; }

   private:
    pid_t pid_ = -1;
};

// A call that needs a twentieth of its processor-time bound, made at the lowest priority on a
// processor that a process of the usual priority keeps busy: it gets about a seventieth of the
// processor and takes many times the bound on the clock, yet returns well within it.
TEST(ChildCalls, ACallSlowedByOtherWorkIsNoHang) {
    TempDir scratch;
    const int cpu = FirstProcessor();
    Competitor competitor(cpu);
    ASSERT_TRUE(competitor.Running());
    ChildCalls children(scratch / "report-", milliseconds(500), milliseconds(30000));
    const auto start = std::chrono::steady_clock::now();
    children.Run({"starved call"}, [cpu](size_t) {
        RunOn(cpu);
        setpriority(PRIO_PROCESS, 0, 19);
        Spin(milliseconds(25));
    });
    EXPECT_EQ(children.Finish(), std::vector<std::string>{});
    const auto took =
        std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
    std::cout << "the starved call took " << took.count() << " ms on the clock\n";
}

// Waits on a pipe that no one writes to, for ever.
__attribute__((noinline)) void WaitOnAPipe() {
    int ends[2];
    if (pipe(ends) != 0) return;
    char byte;
    while (read(ends[0], &byte, 1) != 0) {
    }
}

bool GdbInstalled() {
    const char* path = std::getenv("PATH");
    std::istringstream directories(path ? path : "");
    std::string directory;
    while (std::getline(directories, directory, ':')) {
        if (access((directory + "/gdb").c_str(), X_OK) == 0) return true;
    }
    return false;
}

// Calls that hang are still ended and named, whether they spin or wait, and the failure says
// where: each thread's state, wait channel and system call, and its stack where gdb is installed.
TEST(ChildCalls, HangsAreEndedAndNamedWithWhereTheyAre) {
    TempDir scratch;
    const bool gdb = GdbInstalled();
    const struct {
        const char* what;
        void (*call)();
        const char* failure;  // how the failure begins
        std::vector<std::string> where;
        const char* frame;  // in a frame gdb shows, and nowhere else in the failure
    } cases[] = {
        {"spins",
         [] { Spin(std::chrono::hours(1)); },
         "spins: used more processor time than the bound (500 ms); where it runs:\n  thread ",
         {"state R (running)"},
         "Spin"},
        {"pauses",
         [] { pause(); },
         "pauses: used no processor time for longer than the bound (3000 ms): it waits for what "
         "does not come; where it waits:\n  thread ",
         {"state S (sleeping)", ", system call pause("},
         "pause ()"},
        {"waits on a pipe",
         WaitOnAPipe,
         "waits on a pipe: used no processor time for longer than the bound (3000 ms): it waits "
         "for what does not come; where it waits:\n  thread ",
         // The channel's name is the kernel's: pipe_read, anon_pipe_read in later kernels.
         {"state S (sleeping), wait channel ", "pipe_read, system call read(0x"},
         "WaitOnAPipe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ChildCalls children(scratch / "report-", milliseconds(500), milliseconds(3000));
        children.Run({"returns", c.what, "after"}, [&c](size_t i) {
            if (i == 1) c.call();
        });
        const std::vector<std::string> failures = children.Finish();
        ASSERT_EQ(failures.size(), 1u);
        const std::string& failure = failures[0];
        EXPECT_EQ(failure.rfind(c.failure, 0), 0u) << failure;
        for (const std::string& where : c.where) {
            EXPECT_NE(failure.find(where), std::string::npos) << where << " in " << failure;
        }
        if (gdb) {
            EXPECT_NE(failure.find(c.frame), std::string::npos) << failure;
        }
    }
}

// The children are forked from a process of one thread: a child of a process with more could
// inherit a lock another thread held at the fork, held for ever. Such a process calls nothing.
TEST(ChildCalls, AProcessWithMoreThreadsCallsNothing) {
    TempDir scratch;
    std::atomic<bool> stop{false};
    std::thread other([&stop] {
        while (!stop) std::this_thread::sleep_for(milliseconds(10));
    });
    std::vector<std::string> failures;
    {
        ChildCalls children(scratch / "report-");
        children.Run({"a call"}, [](size_t) {});
        failures = children.Finish();
    }
    stop = true;
    other.join();
    EXPECT_EQ(failures, std::vector<std::string>{
                            "a call: not called: the process that forks the children has 2 "
                            "threads, and a child could wait for ever for a lock one of the "
                            "others held"});
}

}  // namespace
