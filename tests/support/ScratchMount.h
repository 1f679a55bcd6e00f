// A small tmpfs mounted on a scratch directory, for tests that need a file system of their own (a
// full one, or a second one to move across), and a file bound onto another's name (ScratchBind).
// The process first enters a mount namespace of its own whose mounts do not propagate, so the tmpfs
// is seen by the process and the programs it starts and by nothing else on the machine. Where the
// system does not permit it (no privilege, a user namespace without mounts), Mounted() is false and
// the test skips its case or takes another way.
#pragma once

#include <sched.h>
#include <sys/mount.h>

#include <cstddef>
#include <string>

class ScratchMount {
   public:
    // `more` adds tmpfs options, such as ",nr_inodes=4" for a file system short of inodes.
    ScratchMount(const std::string& directory, std::size_t bytes, const std::string& more = "")
        : directory_(directory) {
        std::string options = "size=" + std::to_string(bytes) + more;
        mounted_ = PrivateNamespace() &&
                   mount("tmpfs", directory_.c_str(), "tmpfs", MS_NOSUID, options.c_str()) == 0;
    }
    ~ScratchMount() {
        if (mounted_) umount2(directory_.c_str(), MNT_DETACH);
    }
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;

    bool Mounted() const { return mounted_; }

    // Entered once per process; later mounts go into the same namespace.
    static bool PrivateNamespace() {
        static const bool entered = unshare(CLONE_NEWNS) == 0 &&
                                    mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        return entered;
    }

   private:
    std::string directory_;
    bool mounted_ = false;
};

// A file bound onto another file's name (a bind mount, as a container's single-file volume is),
// in the same namespace of the process's own; the name is then a mount point, which no rename
// can replace. Mounted() is false where the system does not permit it.
class ScratchBind {
   public:
    ScratchBind(const std::string& source, const std::string& target) : target_(target) {
        mounted_ = ScratchMount::PrivateNamespace() &&
                   mount(source.c_str(), target_.c_str(), nullptr, MS_BIND, nullptr) == 0;
    }
    ~ScratchBind() {
        if (mounted_) umount2(target_.c_str(), MNT_DETACH);
    }
    ScratchBind(const ScratchBind&) = delete;
    ScratchBind& operator=(const ScratchBind&) = delete;

    bool Mounted() const { return mounted_; }

   private:
    std::string target_;
    bool mounted_ = false;
};
