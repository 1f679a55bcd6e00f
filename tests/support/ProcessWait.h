// Waiting, in a test, for a process the test did not start (a tool's child) to end.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

// True once `process` has ended, or is a zombie nobody reaps; waits at most about ten seconds.
inline bool ProcessEndsSoon(pid_t process) {
    const std::string stat_path = "/proc/" + std::to_string(process) + "/stat";
    for (int i = 0; i < 1000; ++i) {
        std::ifstream in(stat_path);
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::size_t end = stat.rfind(')');
        if (stat.empty() || (end != std::string::npos && stat.compare(end, 3, ") Z") == 0)) {
            return true;
        }
        usleep(10 * 1000);
    }
    return false;
}
