#include "tests/builtins/support/ChildCalls.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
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

// The processor time `process` (a child not yet waited for) has used, its threads' together;
// false, with the reason in *error, when its clock cannot be read.
bool ProcessorTime(pid_t process, std::chrono::nanoseconds* time, std::string* error) {
    clockid_t clock;
    timespec used{};
    int failed = clock_getcpuclockid(process, &clock);
    if (failed == 0 && clock_gettime(clock, &used) != 0) failed = errno;
    if (failed != 0) {
        *error = std::strerror(failed);
        return false;
    }
    *time = std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
    return true;
}

// The threads of this process.
int ThreadCount() {
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return 1;
    int count = 0;
    while (dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
    closedir(tasks);
    return count;
}

// The text of a file of /proc without its last line's end; empty where this user may not read it
// (a task's kernel stack, for one, opens but does not read without privilege).
std::string ReadWhole(const std::string& path) {
    std::string text;
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) return text;
    char buffer[4096];
    for (ssize_t n; (n = read(file, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    close(file);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// A task's state from its stat line ("1234 (name) S ..."), as a letter and a word.
std::string State(const std::string& stat) {
    const size_t name_end = stat.rfind(')');
    if (name_end == std::string::npos || name_end + 2 >= stat.size()) return "unknown";
    const char letter = stat[name_end + 2];
    const char* word = "";
    switch (letter) {
        case 'R':
            word = " (running)";
            break;
        case 'S':
            word = " (sleeping)";
            break;
        case 'D':
            word = " (waiting without interruption)";
            break;
        case 'T':
            word = " (stopped)";
            break;
        case 't':
            word = " (stopped by a tracer)";
            break;
        case 'Z':
            word = " (zombie)";
            break;
        case 'X':
            word = " (dead)";
            break;
    }
    return std::string(1, letter) + word;
}

// The system calls a process is most often found waiting in, by name.
std::string SystemCallName(long number) {
    static const std::pair<long, const char*> kNames[] = {
        {SYS_read, "read"},
        {SYS_write, "write"},
        {SYS_readv, "readv"},
        {SYS_writev, "writev"},
        {SYS_openat, "openat"},
        {SYS_close, "close"},
        {SYS_ppoll, "ppoll"},
        {SYS_pselect6, "pselect6"},
        {SYS_epoll_pwait, "epoll_pwait"},
        {SYS_futex, "futex"},
        {SYS_wait4, "wait4"},
        {SYS_waitid, "waitid"},
        {SYS_nanosleep, "nanosleep"},
        {SYS_clock_nanosleep, "clock_nanosleep"},
        {SYS_rt_sigsuspend, "rt_sigsuspend"},
        {SYS_rt_sigtimedwait, "rt_sigtimedwait"},
        {SYS_recvfrom, "recvfrom"},
        {SYS_recvmsg, "recvmsg"},
        {SYS_sendto, "sendto"},
        {SYS_sendmsg, "sendmsg"},
        {SYS_accept4, "accept4"},
        {SYS_connect, "connect"},
        {SYS_flock, "flock"},
        {SYS_fcntl, "fcntl"},
#ifdef SYS_poll
        {SYS_poll, "poll"},
        {SYS_select, "select"},
        {SYS_epoll_wait, "epoll_wait"},
        {SYS_pause, "pause"},
        {SYS_accept, "accept"},
        {SYS_open, "open"},
#endif
    };
    for (const auto& [known, name] : kNames) {
        if (known == number) return name;
    }
    return "number " + std::to_string(number);
}

// A task's system call from its syscall line: "running", "-1 sp pc" (waiting outside a system
// call) or "number arguments... sp pc".
std::string SystemCall(const std::string& line) {
    std::istringstream fields(line);
    std::string first;
    if (!(fields >> first)) return "";
    if (first == "running") return "none (it runs)";
    if (first == "-1") return "none (it waits outside one)";
    char* end = nullptr;
    const long number = std::strtol(first.c_str(), &end, 10);
    if (*end != '\0') return line;
    std::vector<std::string> rest{std::istream_iterator<std::string>(fields),
                                  std::istream_iterator<std::string>()};
    std::string call = SystemCallName(number) + "(";
    // Six arguments, then the stack pointer and the instruction pointer.
    for (size_t i = 0; i < rest.size() && i < 6; i++) call += (i > 0 ? ", " : "") + rest[i];
    return call + ")";
}

// The stacks of every thread of `process`, as gdb tells them (the innermost 40 frames of each);
// empty where gdb is not installed or cannot attach. gdb is not the call under judgement: it has a
// bound on the clock.
std::string UserStacks(pid_t process, const std::string& scratch) {
    int input[2];
    if (pipe2(input, O_CLOEXEC) != 0) return "";
    close(input[1]);  // gdb reads nothing: its input is at its end at once
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, scratch.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const std::string pid = std::to_string(process);
    const char* argv[] = {"gdb", "-nx", "-batch", "-p", pid.c_str(),
                          // Debug information is looked for on this machine only.
                          "-iex", "set debuginfod enabled off", "-ex", "thread apply all bt 40",
                          nullptr};
    std::vector<char*> environment;
    for (char** entry = environ; *entry != nullptr; entry++) {
        if (std::strncmp(*entry, "DEBUGINFOD_URLS=", 16) != 0) environment.push_back(*entry);
    }
    environment.push_back(nullptr);
    pid_t gdb = -1;
    const int failed = posix_spawnp(&gdb, "gdb", &actions, nullptr, const_cast<char* const*>(argv),
                                    environment.data());
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    if (failed != 0) return "";
    int status = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (waitpid(gdb, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            kill(gdb, SIGKILL);
            waitpid(gdb, &status, 0);
            break;
        }
        poll(nullptr, 0, 100);
    }
    // Only the threads and their frames.
    std::ifstream printed(scratch);
    std::string stacks, line;
    while (std::getline(printed, line)) {
        if (line.rfind("Thread ", 0) == 0 || line.rfind("#", 0) == 0) stacks += "\n    " + line;
    }
    std::remove(scratch.c_str());
    return stacks;
}

// Where `process` is, thread by thread: the state, the wait channel, the system call and the
// kernel's stack (where this user may read it), then the user stacks where gdb is installed.
std::string WhereItIs(pid_t process, const std::string& scratch) {
    const std::string base = "/proc/" + std::to_string(process) + "/task/";
    std::string where;
    DIR* tasks = opendir(base.c_str());
    if (tasks == nullptr) return "";
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        const std::string task = base + entry->d_name + "/";
        where += "\n  thread " + std::string(entry->d_name) + ": state " +
                 State(ReadWhole(task + "stat"));
        const std::string channel = ReadWhole(task + "wchan");
        if (!channel.empty() && channel != "0") where += ", wait channel " + channel;
        const std::string call = SystemCall(ReadWhole(task + "syscall"));
        if (!call.empty()) where += ", system call " + call;
        std::istringstream kernel(ReadWhole(task + "stack"));
        std::string frame, frames;
        while (std::getline(kernel, frame)) {
            // "[<0>] do_wait+0x5a/0x130"
            const size_t at = frame.find("] ");
            frames +=
                (frames.empty() ? "" : " < ") + frame.substr(at == std::string::npos ? 0 : at + 2);
        }
        if (!frames.empty()) where += ", in the kernel " + frames;
    }
    closedir(tasks);
    const std::string stacks = UserStacks(process, scratch);
    if (!stacks.empty()) where += "\n  stacks (gdb):" + stacks;
    return where;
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
    // A child has only the thread that forks it: a lock another thread held at the fork (in the
    // allocator, the sanitizer runtime, the C library or the code under test) would stay held in
    // the child for ever, and a call that needs it would wait for it without end.
    if (const int threads = ThreadCount(); threads != 1) {
        failures_.push_back(label + ": not called: the process that forks the children has " +
                            std::to_string(threads) +
                            " threads, and a child could wait for ever "
                            "for a lock one of the others held");
        return;
    }
    // Close-on-exec: a program a call starts and leaves running holds no end of it, and the
    // child's end still shows the parent that it has ended.
    int pipe_ends[2];
    if (pipe2(pipe_ends, O_CLOEXEC) != 0) {
        failures_.push_back(label + ": no pipe");
        return;
    }
    std::fflush(nullptr);
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) {
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        failures_.push_back(label + ": fork failed");
        return;
    }
    if (pid == 0) {
        close(pipe_ends[0]);
        // So that a debugger the parent starts may look at a child that hangs, where ptrace is
        // restricted to ancestors.
        prctl(PR_SET_PTRACER, parent, 0, 0, 0);
        // A call that hangs ends with the parent, should the parent end first.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(1);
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
                // Unreadable, the time last read stands.
                std::string unread;
                ProcessorTime(child.pid, &child.cpu_seen, &unread);
                child.cpu_at_begin = child.cpu_seen;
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
    std::chrono::nanoseconds used{};
    std::string unreadable;
    if (ProcessorTime(child.pid, &used, &unreadable)) {
        if (used > child.cpu_seen) {
            child.cpu_seen = used;
            child.grew = now;
        }
        if (used - child.cpu_at_begin > cpu_bound_) {
            return "used more processor time than the bound (" +
                   std::to_string(cpu_bound_.count()) +
                   " ms); where it runs:" + WhereItIs(child.pid, child.report + "-gdb");
        }
    }
    if (now - child.grew <= idle_bound_) return std::string();
    const std::string bound =
        " for longer than the bound (" + std::to_string(idle_bound_.count()) + " ms)";
    if (!unreadable.empty()) {
        return "its processor time could not be read" + bound + ": " + unreadable +
               "; where it is:" + WhereItIs(child.pid, child.report + "-gdb");
    }
    return "used no processor time" + bound + ": it waits for what does not come; where it waits:" +
           WhereItIs(child.pid, child.report + "-gdb");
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
