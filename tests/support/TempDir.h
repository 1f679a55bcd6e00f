// A fresh directory, removed with everything in it when the object goes out of scope (also when a
// test assertion fails).
//
// Every TempDir of a process lies in one folder of the process's own, zirk-tests-<pid>-<n> under
// the system's temporary directory, which the process holds locked (flock on its .lock file)
// while it runs and removes when it exits. A test process that dies without running its
// destructors (an abort, a kill) leaves that folder, unlocked: the next test process removes
// every such folder as it makes its own.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

class TempDir {
   public:
    TempDir() {
        static std::atomic<unsigned> counter{0};
        std::random_device random;
        const std::filesystem::path& base = ProcessRoot::Get().Path();
        for (;;) {
            auto candidate =
                base / ("zirk-test-" + std::to_string(random()) + "-" + std::to_string(counter++));
            if (std::filesystem::create_directory(candidate)) {
                path_ = candidate.string();
                break;
            }
        }
    }
    ~TempDir() { RemoveTree(path_); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    // The path of `name` inside the directory.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    // Writes `content` to `name` inside the directory and returns its path.
    std::string Write(const std::string& name, const std::string& content) const {
        std::string file = *this / name;
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }

    static std::string Read(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static bool Exists(const std::string& file) {
        std::error_code ignored;
        return std::filesystem::exists(std::filesystem::symlink_status(file, ignored));
    }

    // The folder that holds this process's TempDirs.
    static std::string ProcessFolder() { return ProcessRoot::Get().Path().string(); }

    // Removes the folders of the test processes that ended without removing their own (their
    // lock is free); `base` is where they lie. Done once by every process as it makes its own.
    static void RemoveAbandonedFolders(const std::filesystem::path& base) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(base, error)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(kRootPrefix, 0) != 0) continue;
            int lock = open((entry.path() / kLockName).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            if (lock < 0) continue;
            bool abandoned = flock(lock, LOCK_EX | LOCK_NB) == 0;
            if (abandoned) RemoveTree(entry.path().string());
            close(lock);
        }
    }

   private:
    static constexpr const char* kRootPrefix = "zirk-tests-";
    static constexpr const char* kLockName = ".lock";

    static void RemoveTree(const std::string& path) {
        std::error_code ignored;
        // Tests make files read-only; make everything writable again so that it can go.
        for (auto& entry : std::filesystem::recursive_directory_iterator(path, ignored)) {
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        }
        std::filesystem::remove_all(path, ignored);
    }

    // The process's folder, made on first use. It is made under a name the clean-up passes
    // over and renamed once its lock is held, so that no other process takes it for abandoned.
    class ProcessRoot {
       public:
        static ProcessRoot& Get() {
            static ProcessRoot root;
            return root;
        }
        const std::filesystem::path& Path() const { return path_; }

       private:
        ProcessRoot() : owner_(getpid()) {
            auto base = std::filesystem::temp_directory_path();
            RemoveAbandonedFolders(base);
            std::random_device random;
            const std::string tail = std::to_string(owner_) + "-" + std::to_string(random());
            auto making = base / ("zirk-making-" + tail);
            std::filesystem::create_directory(making);
            // Tests run programs as other users in their TempDirs.
            std::filesystem::permissions(making, std::filesystem::perms(0755));
            lock_ = open((making / kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (lock_ >= 0) flock(lock_, LOCK_EX);
            path_ = base / (kRootPrefix + tail);
            std::filesystem::rename(making, path_);
        }
        ~ProcessRoot() {
            // A copy of the process (fork) that exits normally leaves the folder to its owner.
            if (getpid() != owner_) return;
            RemoveTree(path_.string());
            if (lock_ >= 0) close(lock_);
        }

        pid_t owner_;
        int lock_ = -1;
        std::filesystem::path path_;
    };

    std::string path_;
};
