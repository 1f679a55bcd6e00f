// A fresh directory, removed with everything in it when the object goes out of scope (also when a
// test assertion fails).
//
// Every TempDir of a process lies in one folder of the process's own, zirk-tests-<pid>-<n> under
// the system's temporary directory, which the process holds locked (flock on its .lock file)
// while it runs and removes when it exits. A test process that dies without running its
// destructors (an abort, a kill) leaves that folder, unlocked: the next test process removes
// every such folder as it makes its own.
//
// A test that hands a TempDir to another user (a child that gives up root, a program run as
// nobody) takes one from ForEveryUser: every user can reach it, also where TMPDIR is private (a
// folder of mode 0700, as libpam-tmpdir gives every login: /tmp/user/0).
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>

class TempDir {
   public:
    TempDir() : TempDir(ProcessRoot::Default()) {}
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

    // A TempDir that every user can reach: every folder from / down to it may be searched by
    // all, and it is of mode 0755 (a test gives it other modes as it needs). It lies under
    // TMPDIR where every user can reach that, else under /tmp or /var/tmp, in a folder of the
    // process's own like the one under TMPDIR. Null where there is no such place, with the
    // reason in `why_not`.
    static std::unique_ptr<TempDir> ForEveryUser(std::string* why_not) {
        std::string reasons;
        for (const std::filesystem::path& base : {TemporaryFolder(), std::filesystem::path("/tmp"),
                                                  std::filesystem::path("/var/tmp")}) {
            std::string why = EveryUserCanReach(base);
            if (why.empty() && access(base.c_str(), W_OK | X_OK) != 0) {
                why = base.string() + " takes no new folder";
            }
            if (!why.empty()) {
                reasons += (reasons.empty() ? "" : "; ") + why;
                continue;
            }
            std::unique_ptr<TempDir> dir(new TempDir(ProcessRoot::Under(base)));
            std::error_code ignored;
            std::filesystem::permissions(dir->path_, std::filesystem::perms(0755), ignored);
            return dir;
        }
        *why_not = "no temporary folder every user can reach: " + reasons;
        return nullptr;
    }

    // Empty where every user can search `path` and every folder above it (its links followed);
    // else which folder keeps them out.
    static std::string EveryUserCanReach(const std::filesystem::path& path) {
        std::error_code error;
        std::filesystem::path real = std::filesystem::canonical(path, error);
        if (error) return path.string() + ": " + error.message();
        std::filesystem::path folder;
        for (const auto& part : real) {
            folder /= part;
            struct stat status;
            if (stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
                (status.st_mode & S_IXOTH) == 0) {
                return folder.string() + " is closed to other users" +
                       (folder == real && real != path ? " (" + path.string() + " leads there)"
                                                       : "");
            }
        }
        return "";
    }

    // The folder that holds this process's TempDirs under TMPDIR.
    static std::string ProcessFolder() { return ProcessRoot::Default().Path().string(); }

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

    // TMPDIR (else /tmp) as the process first asks for it: a test that sets TMPDIR for the
    // code it tries moves no TempDir.
    static const std::filesystem::path& TemporaryFolder() {
        static const std::filesystem::path folder = std::filesystem::temp_directory_path();
        return folder;
    }

    static void RemoveTree(const std::string& path) {
        std::error_code ignored;
        // Tests make files read-only; make everything writable again so that it can go.
        for (auto& entry : std::filesystem::recursive_directory_iterator(path, ignored)) {
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        }
        std::filesystem::remove_all(path, ignored);
    }

    // A folder of the process's own under a temporary folder, made on first use. It is made
    // under a name the clean-up passes over and renamed once its lock is held, so that no other
    // process takes it for abandoned.
    class ProcessRoot {
       public:
        // The process's folder under TMPDIR.
        static ProcessRoot& Default() {
            static ProcessRoot& root = Under(TemporaryFolder());
            return root;
        }
        // The process's folder under `base`.
        static ProcessRoot& Under(const std::filesystem::path& base) {
            static std::mutex mutex;
            static std::map<std::filesystem::path, std::unique_ptr<ProcessRoot>> roots;
            std::lock_guard<std::mutex> hold(mutex);
            std::unique_ptr<ProcessRoot>& root = roots[base];
            if (!root) root.reset(new ProcessRoot(base));
            return *root;
        }
        const std::filesystem::path& Path() const { return path_; }
        ~ProcessRoot() {
            // A copy of the process (fork) that exits normally leaves the folder to its owner.
            if (getpid() != owner_) return;
            RemoveTree(path_.string());
            if (lock_ >= 0) close(lock_);
        }

       private:
        explicit ProcessRoot(const std::filesystem::path& base) : owner_(getpid()) {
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

        pid_t owner_;
        int lock_ = -1;
        std::filesystem::path path_;
    };

    explicit TempDir(ProcessRoot& root) {
        static std::atomic<unsigned> counter{0};
        std::random_device random;
        const std::filesystem::path& base = root.Path();
        for (;;) {
            auto candidate =
                base / ("zirk-test-" + std::to_string(random()) + "-" + std::to_string(counter++));
            if (std::filesystem::create_directory(candidate)) {
                path_ = candidate.string();
                break;
            }
        }
    }

    std::string path_;
};
