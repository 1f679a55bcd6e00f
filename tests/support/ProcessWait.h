// Waiting, in a test, for processes the test did not start itself (a tool's child, the peers of a
// test process that died) to end.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// The status line of `process` (/proc/<pid>/stat); empty when there is no such process.
inline std::string ProcessStat(const std::string& process) {
    std::ifstream in("/proc/" + process + "/stat");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// True once `process` has ended, or is a zombie nobody reaps; waits at most about ten seconds.
inline bool ProcessEndsSoon(pid_t process) {
    for (int i = 0; i < 1000; ++i) {
        std::string stat = ProcessStat(std::to_string(process));
        std::size_t end = stat.rfind(')');
        if (stat.empty() || (end != std::string::npos && stat.compare(end, 3, ") Z") == 0)) {
            return true;
        }
        usleep(10 * 1000);
    }
    return false;
}

// True once no process but zombies is left in the process group `group`; waits at most about
// ten seconds.
inline bool ProcessGroupEndsSoon(pid_t group) {
    for (int i = 0; i < 1000; ++i) {
        bool left = false;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            // After the name in parentheses: state, parent, process group.
            std::string stat = ProcessStat(name);
            std::size_t end = stat.rfind(')');
            if (end == std::string::npos || end + 2 >= stat.size() || stat[end + 2] == 'Z')
                continue;
            char* rest = nullptr;
            std::strtol(stat.c_str() + end + 4, &rest, 10);
            if (std::strtol(rest, nullptr, 10) == group) left = true;
        }
        if (!left) return true;
        usleep(10 * 1000);
    }
    return false;
}
