// The name of a socket `name` in a folder, short enough for a socket's address (108 bytes)
// however long the folder's path is (a long TMPDIR): /proc/self/fd/<n>/<name>, through a
// descriptor of the folder that the object holds open. A forked child keeps the descriptor, so
// the name serves a child too.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>

class SocketName {
   public:
    SocketName(const std::string& folder, const std::string& name)
        : folder_(open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)),
          path_("/proc/self/fd/" + std::to_string(folder_) + "/" + name) {}
    ~SocketName() {
        if (folder_ >= 0) close(folder_);
    }
    SocketName(const SocketName&) = delete;
    SocketName& operator=(const SocketName&) = delete;

    // Empty where the folder cannot be opened.
    std::string Path() const { return folder_ >= 0 ? path_ : std::string(); }

   private:
    int folder_;
    std::string path_;
};
