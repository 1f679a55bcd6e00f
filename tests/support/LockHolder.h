// Another process that holds a fcntl lock on the whole of a file until the test lets it go, for
// tests of writers that must wait for such a lock (and must not wait for a flock); and readings
// of a file under such a lock of the test's own while two processes copy into it.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

class LockHolder {
   public:
    // `type` is F_RDLCK or F_WRLCK.
    LockHolder(const std::string& path, short type) {
        int ready[2];
        int release[2];
        if (pipe2(ready, O_CLOEXEC) != 0) return;
        if (pipe2(release, O_CLOEXEC) != 0) {
            close(ready[0]);
            close(ready[1]);
            return;
        }
        process_ = fork();
        if (process_ == 0) {
            // Nothing else of the test's is kept open here: another holder's end of its pipe
            // would keep that holder from ever seeing its release.
            for (int other = 3; other < 1024; ++other) {
                if (other != ready[1] && other != release[0]) close(other);
            }
            int file = open(path.c_str(), (type == F_WRLCK ? O_RDWR : O_RDONLY) | O_CLOEXEC);
            struct flock lock;
            std::memset(&lock, 0, sizeof lock);
            lock.l_type = type;
            lock.l_whence = SEEK_SET;
            char answer = file >= 0 && fcntl(file, F_SETLK, &lock) == 0 ? 'y' : 'n';
            if (write(ready[1], &answer, 1) != 1) _exit(1);
            // Held until the test closes its end of the pipe (or ends).
            while (read(release[0], &answer, 1) > 0) {
            }
            _exit(0);
        }
        close(ready[1]);
        close(release[0]);
        char answer = 'n';
        held_ = process_ > 0 && read(ready[0], &answer, 1) == 1 && answer == 'y';
        close(ready[0]);
        release_ = release[1];
    }
    ~LockHolder() { Release(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool Held() const { return held_; }

    // Lets the lock go and waits for the holding process to end.
    void Release() {
        if (release_ < 0) return;
        close(release_);
        release_ = -1;
        if (process_ > 0) waitpid(process_, nullptr, 0);
    }

   private:
    pid_t process_ = -1;
    int release_ = -1;
    bool held_ = false;
};

// The bytes of `path`, read while a read lock on the whole file is held on `descriptor` (open on
// it): once no writer that takes the write lock is in the middle of a copy.
inline std::string ReadUnderLock(int descriptor, const std::string& path) {
    struct flock lock;
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    if (fcntl(descriptor, F_OFD_SETLKW, &lock) != 0) return "(no lock)";
    std::string bytes = TempDir::Read(path);
    lock.l_type = F_UNLCK;
    fcntl(descriptor, F_OFD_SETLK, &lock);
    return bytes;
}

// Runs `copy(copier, round)` in two processes at once (copier 0 and 1), `rounds` times each,
// while the test reads `path` under a read lock of its own as many times. How many readings were
// none of `wholes` (the file's bytes before, and each copier's); -1 when a copier failed.
inline int MixedReadings(const std::string& path, int rounds,
                         const std::function<bool(int, int)>& copy,
                         const std::vector<std::string>& wholes) {
    pid_t copiers[2];
    for (int copier = 0; copier < 2; ++copier) {
        copiers[copier] = fork();
        if (copiers[copier] == 0) {
            for (int round = 0; round < rounds; ++round) {
                if (!copy(copier, round)) _exit(1);
            }
            _exit(0);
        }
    }
    int reader = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int mixed = 0;
    for (int look = 0; look < rounds; ++look) {
        std::string now = ReadUnderLock(reader, path);
        bool whole = false;
        for (const std::string& bytes : wholes) whole = whole || now == bytes;
        if (!whole) ++mixed;
        usleep(1000);
    }
    close(reader);
    for (pid_t copier : copiers) {
        int status = 0;
        if (copier < 0 || waitpid(copier, &status, 0) != copier || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            mixed = -1;
        }
    }
    return mixed;
}
