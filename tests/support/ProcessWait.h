// Waiting, in a test, for processes the test did not start itself (a tool's child, the peers of a
// test process that died) to end.
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>

// The rest of the file open at `fd`; empty when a read fails, as a read of a file of /proc does
// (ESRCH) once its process has ended after the open.
inline std::string ReadWhole(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::string();
        if (n == 0) return text;
        text.append(buffer, static_cast<size_t>(n));
    }
}

// The whole of a file of /proc; empty when it cannot be opened or read.
inline std::string ReadProcFile(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::string();
    std::string text = ReadWhole(fd);
    close(fd);
    return text;
}

// The status line of `process` (/proc/<pid>/stat); empty when there is no such process, also when
// it ends while the line is read.
inline std::string ProcessStat(const std::string& process) {
    return ReadProcFile("/proc/" + process + "/stat");
}

// True once `process` has ended, or is a zombie nobody reaps; waits at most about a minute.
inline bool ProcessEndsSoon(pid_t process) {
    for (int i = 0; i < 6000; ++i) {
        std::string stat = ProcessStat(std::to_string(process));
        std::size_t end = stat.rfind(')');
        if (stat.empty() || (end != std::string::npos && stat.compare(end, 3, ") Z") == 0)) {
            return true;
        }
        usleep(10 * 1000);
    }
    return false;
}

// What /proc/<pid>/stat tells of a process.
struct ProcessStatus {
    pid_t id = 0;
    char state = '?';
    pid_t group = 0;
    long long ticks = 0;  // processor time used, user and system, in clock ticks
};

// Reads the status of the process `name` (its id, or "self"); false when there is no such
// process, also when it ends while its status is read.
inline bool ReadProcessStatus(const std::string& name, ProcessStatus* status) {
    // After the name in parentheses: state, parent, process group, session, terminal, its group,
    // flags, four fault counts, then user and system time.
    const std::string stat = ProcessStat(name);
    const std::size_t paren = stat.rfind(')');
    if (paren == std::string::npos || paren + 2 >= stat.size()) return false;
    status->id = static_cast<pid_t>(std::strtol(stat.c_str(), nullptr, 10));
    status->state = stat[paren + 2];
    status->ticks = 0;
    const char* field = stat.c_str() + paren + 3;
    char* next = nullptr;
    for (int i = 0; i < 12; ++i, field = next) {
        long long value = std::strtoll(field, &next, 10);
        if (i == 1) status->group = static_cast<pid_t>(value);
        if (i >= 10) status->ticks += value;
    }
    return true;
}

// Calls `visit` with the status of each process; a process that ends meanwhile is left out.
// False when the listing of /proc failed on the way.
template <typename Visit>
inline bool ForEachProcess(Visit visit) {
    std::error_code error;
    // Processes come and go while /proc is listed: a failed step ends the listing.
    for (std::filesystem::directory_iterator entry("/proc", error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        ProcessStatus status;
        if (ReadProcessStatus(name, &status)) visit(status);
    }
    return !error;
}

// True once no process but zombies is left in the process group `group`; waits at most about
// a minute.
inline bool ProcessGroupEndsSoon(pid_t group) {
    for (int i = 0; i < 6000; ++i) {
        bool left = false;
        const bool listed = ForEachProcess([&](const ProcessStatus& process) {
            if (process.group == group && process.state != 'Z') left = true;
        });
        if (listed && !left) return true;
        usleep(10 * 1000);
    }
    return false;
}

// The processor time, in clock ticks, that the live processes of the group `group` have used,
// the process `but` left out.
inline long long ProcessGroupTicks(pid_t group, pid_t but) {
    long long ticks = 0;
    ForEachProcess([&](const ProcessStatus& process) {
        if (process.group == group && process.id != but) ticks += process.ticks;
    });
    return ticks;
}

// Waits until `done()` holds while the processes `processes` work towards it: gives up when they
// have all ended, or have used no processor time for `idle`, with `done()` still false. How long
// they take on the clock does not count: on a busy machine they work more slowly. `done()` is
// asked every `poll` (0: without a pause, to catch a short moment).
template <typename Done>
inline bool WaitWhileWorking(std::initializer_list<pid_t> processes, Done done,
                             std::chrono::milliseconds idle = std::chrono::seconds(30),
                             std::chrono::microseconds poll = std::chrono::milliseconds(5)) {
    long long ticks = -1;
    auto worked = std::chrono::steady_clock::now();
    for (;;) {
        if (done()) return true;
        long long used = 0;
        bool alive = false;
        for (pid_t process : processes) {
            ProcessStatus status;
            if (ReadProcessStatus(std::to_string(process), &status) && status.state != 'Z') {
                alive = true;
                used += status.ticks;
            }
        }
        const auto now = std::chrono::steady_clock::now();
        if (used != ticks) worked = now;
        ticks = used;
        if (!alive || now - worked > idle) return done();
        if (poll.count() > 0) usleep(static_cast<useconds_t>(poll.count()));
    }
}
