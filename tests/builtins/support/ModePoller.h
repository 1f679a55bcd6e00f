// Watches the modes of the files in a directory tree from a thread of its own while a test saves
// files there, and records every file it saw that others could read although its name marks it
// as secret (holds a given word). A save is short, so a few saves in a row give the poller its
// chances; it never makes a test fail by timing, only by what it saw.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>

class ModePoller {
   public:
    // Watches `directory` for regular files whose path below it holds `secret` and that have a
    // read bit for the group or others.
    ModePoller(std::string directory, std::string secret)
        : directory_(std::move(directory)),
          secret_(std::move(secret)),
          thread_([this] { Run(); }) {}
    ~ModePoller() { Stop(); }
    ModePoller(const ModePoller&) = delete;
    ModePoller& operator=(const ModePoller&) = delete;

    // Stops the thread; the files seen readable by others (paths below the directory).
    std::set<std::string> Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }

   private:
    void Run() {
        while (!stop_) Scan(directory_, "");
    }

    void Scan(const std::string& path, const std::string& below) {
        DIR* listing = opendir(path.c_str());
        if (listing == nullptr) return;  // gone meanwhile
        while (struct dirent* entry = readdir(listing)) {
            std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            std::string full = path + "/" + name;
            std::string relative = below.empty() ? name : below + "/" + name;
            struct stat status;
            if (lstat(full.c_str(), &status) != 0) continue;
            if (S_ISDIR(status.st_mode)) {
                Scan(full, relative);
            } else if (S_ISREG(status.st_mode) && (status.st_mode & 044) != 0 &&
                       relative.find(secret_) != std::string::npos) {
                std::lock_guard<std::mutex> lock(mutex_);
                seen_.insert(relative);
            }
        }
        closedir(listing);
    }

    std::string directory_;
    std::string secret_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::set<std::string> seen_;
    std::thread thread_;
};
