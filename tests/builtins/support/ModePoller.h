// Watches the modes of the files in a directory tree from a thread of its own while a test saves
// files there, and records every file whose bytes it saw others could read although its name
// marks it as secret (holds a given word): a file with bytes that the group or others may read,
// or a file with bytes that they could open earlier under the same name, while it was empty
// (whoever opened it then reads it still). A file counts as readable only through directories
// below the watched one that let the same class of users look up names in them. A save is
// short, so a few saves in a row give the poller its chances; it never makes a test fail by
// timing, only by what it saw.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>

class ModePoller {
   public:
    // Watches `directory` for regular files whose path below it holds `secret`.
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
        while (!stop_) Scan(directory_, "", kGroupRead | kOthersRead);
    }

    static constexpr mode_t kGroupRead = 040;
    static constexpr mode_t kOthersRead = 004;

    // The read bits of `reach` that a directory of mode `mode` lets through.
    static mode_t Through(mode_t reach, mode_t mode) {
        return reach &
               (((mode & 010) != 0 ? kGroupRead : 0) | ((mode & 001) != 0 ? kOthersRead : 0));
    }

    // `reach`: the read bits that count for the names of `path` as far as the directories above
    // it go (the watched one stands for any directory: its own mode does not count). The mode
    // of `path` itself is taken after each file's: a work directory is made its owner's alone
    // before anything is made in it, and an earlier look at it would take a file in it for one
    // that others can open.
    void Scan(const std::string& path, const std::string& below, mode_t reach) {
        DIR* listing = opendir(path.c_str());
        if (listing == nullptr) return;  // gone meanwhile
        while (struct dirent* entry = readdir(listing)) {
            std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            std::string full = path + "/" + name;
            std::string relative = below.empty() ? name : below + "/" + name;
            struct stat status;
            struct stat directory;
            if (lstat(full.c_str(), &status) != 0 || fstat(dirfd(listing), &directory) != 0) {
                continue;
            }
            mode_t here = below.empty() ? reach : Through(reach, directory.st_mode);
            if (S_ISDIR(status.st_mode)) {
                Scan(full, relative, here);
            } else if (S_ISREG(status.st_mode) && relative.find(secret_) != std::string::npos) {
                bool open_to_others = (status.st_mode & here) != 0;
                std::lock_guard<std::mutex> lock(mutex_);
                auto opened = opened_.find(relative);
                bool opened_before = opened != opened_.end() && opened->second == status.st_ino;
                if (status.st_size > 0 && (open_to_others || opened_before)) seen_.insert(relative);
                if (open_to_others) opened_[relative] = status.st_ino;
            }
        }
        closedir(listing);
    }

    std::string directory_;
    std::string secret_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::set<std::string> seen_;
    // The files others could open, by name: the inode they could open.
    std::map<std::string, ino_t> opened_;
    std::thread thread_;
};
