// What a test checks of the files a program left: the names in a directory, a name's own status
// (not that of a link's target) and the process's file mode mask.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

// The names in `directory`, sorted; hidden names too.
inline std::vector<std::string> DirectoryNames(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The status of `path` itself; all zero when it names nothing.
inline struct stat LinkStatus(const std::string& path) {
    struct stat status;
    std::memset(&status, 0, sizeof status);
    lstat(path.c_str(), &status);
    return status;
}

inline mode_t CurrentUmask() {
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}
