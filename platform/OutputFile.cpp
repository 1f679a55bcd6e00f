#include "platform/OutputFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/CopyIntoFile.h"
#include "platform/InheritedDescriptors.h"
#include "platform/RandomName.h"
#include "platform/SignalCleanup.h"

namespace {

constexpr int kMaxLinks = 40;  // as many as the kernel follows in one path
constexpr int kNameTries = 100;
// The part of the output's name kept in the name of the file made for it, so that the made
// name, with its dot and suffix, stays within the 255 bytes of a name.
constexpr size_t kNameKept = 200;

// The start of the name of every file process `process_id` makes for an output named `base`:
// ".<base>.<process id in hex>.".
std::string MadePrefix(const std::string& base, unsigned process_id) {
    char number[16];
    std::snprintf(number, sizeof number, ".%x.", process_id);
    return "." + (base.size() > kNameKept ? base.substr(0, kNameKept) : base) + number;
}

// Splits `path` into the directory that holds its last component ("." for a bare name) and
// that component. A path ending in '/' names a directory: *name is then empty and *directory
// the whole path.
void SplitPath(const std::string& path, std::string* directory, std::string* name) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        *directory = ".";
        *name = path;
    } else if (slash + 1 == path.size()) {
        *directory = path;
        name->clear();
    } else {
        *directory = slash == 0 ? "/" : path.substr(0, slash);
        *name = path.substr(slash + 1);
    }
}

// `directory` as a path from where `base` (a path, or empty for the current directory) is.
std::string JoinPath(const std::string& base, const std::string& directory) {
    if (base.empty() || directory[0] == '/') return directory;
    return base + "/" + directory;
}

// A sticky directory that others may write (world-writable, or group-writable): one where
// another user can plant a link or a file for this process to meet.
bool SharedDirectory(const struct stat& directory) {
    return (directory.st_mode & S_ISVTX) != 0 && (directory.st_mode & (S_IWOTH | S_IWGRP)) != 0;
}

// Whether an entry owned as `entry` in `directory` may be followed or written: in a shared
// directory only one of the process's own user or of the directory's owner (the kernel's rule
// for protected_symlinks, held here whatever the system's settings).
bool Trusted(int directory, const struct stat& entry) {
    struct stat status;
    if (fstat(directory, &status) != 0) return false;
    return !SharedDirectory(status) || entry.st_uid == geteuid() || entry.st_uid == status.st_uid;
}

// The links of /proc are the kernel's own: a descriptor's link leads to its open file, also to
// one whose name is gone, which reading the link cannot tell.
bool OnProc(int directory) {
    struct statfs status;
    return fstatfs(directory, &status) == 0 && status.f_type == PROC_SUPER_MAGIC;
}

// Whether `name` in the /proc directory `directory` is a descriptor of this process that it did
// not receive at its start: a number that was free then and that the program has taken since for
// a file of its own (an input). Such a name means nothing, as it meant nothing at the start.
bool OwnDescriptorSinceStart(int directory, const std::string& name) {
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos ||
        name.size() > 9) {
        return false;
    }
    struct stat status;
    if (fstat(directory, &status) != 0) return false;
    for (const char* own : {"/proc/self/fd", "/proc/thread-self/fd"}) {
        struct stat table;
        if (stat(own, &table) == 0 && table.st_dev == status.st_dev &&
            table.st_ino == status.st_ino) {
            return !InheritedDescriptors::WasOpen(std::stoi(name));
        }
    }
    return false;
}

bool ProcMounted() {
    static const bool mounted = access("/proc/self/fd", X_OK) == 0;
    return mounted;
}

void CloseDescriptor(int& descriptor) {
    if (descriptor >= 0) close(descriptor);
    descriptor = -1;
}

}  // namespace

OutputFile::OutputFile(const char* path) : path_(path) {}

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Fail() {
    error_ = std::strerror(errno);
    return false;
}

bool OutputFile::Locate(struct stat* status, bool* exists) {
    std::string directory;
    std::string name;
    SplitPath(path_, &directory, &name);
    int base = AT_FDCWD;
    std::string base_text;
    for (int hops = 0;; ++hops) {
        int opened = openat(base, directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (name.empty()) {
            // A name ending in '/': a directory, or one that would have to be made.
            if (opened >= 0 || errno == ENOENT) errno = EISDIR;
            if (opened >= 0) close(opened);
            return false;
        }
        if (opened < 0) return false;
        CloseDescriptor(directory_);
        directory_ = opened;
        directory_text_ = JoinPath(base_text, directory);
        name_ = name;
        int entry = openat(directory_, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (entry < 0) {
            *exists = false;
            if (errno != ENOENT) return false;
            // A descriptor that is not open: nothing can be made among the kernel's entries.
            through_descriptor_ = OnProc(directory_);
            return !through_descriptor_;
        }
        *exists = true;
        entry_descriptor_ = entry;
        if (fstat(entry, status) != 0) return false;
        if (!S_ISLNK(status->st_mode)) return true;
        entry_descriptor_ = -1;
        char text[PATH_MAX];
        ssize_t length = -1;
        if (!Trusted(directory_, *status)) {
            errno = EACCES;
        } else if (OnProc(directory_)) {
            through_descriptor_ = true;
            close(entry);
            if (!OwnDescriptorSinceStart(directory_, name_)) return true;
            errno = ENOENT;
            return false;
        } else if (hops == kMaxLinks) {
            errno = ELOOP;
        } else {
            length = readlinkat(entry, "", text, sizeof text);
            if (length == static_cast<ssize_t>(sizeof text)) {
                length = -1;
                errno = ENAMETOOLONG;
            }
        }
        int error = errno;
        close(entry);
        errno = error;
        if (length <= 0) {
            if (length == 0) errno = ENOENT;
            return false;
        }
        std::string link(text, static_cast<size_t>(length));
        SplitPath(link, &directory, &name);
        base = directory_;
        base_text = directory_text_;
    }
}

std::string OutputFile::NameFor(int descriptor, const std::string& name) const {
    if (!ProcMounted() && !name.empty()) return JoinPath(directory_text_, name);
    return "/proc/self/fd/" + std::to_string(descriptor);
}

bool OutputFile::Identify(const char* path, struct stat* status) {
    OutputFile output(path);
    bool exists = false;
    if (output.path_.empty() || !output.Locate(status, &exists)) return false;
    if (output.through_descriptor_) {
        return fstatat(output.directory_, output.name_.c_str(), status, 0) == 0;
    }
    return exists;
}

bool OutputFile::NamesDescriptorNotReceived(const char* path) {
    OutputFile output(path);
    struct stat status;
    bool exists = false;
    return !output.path_.empty() && !output.Locate(&status, &exists) &&
           output.through_descriptor_ && errno == ENOENT;
}

void OutputFile::AddInput(const char* path) {
    struct stat status;
    if (stat(path, &status) == 0 && S_ISREG(status.st_mode)) {
        inputs_.push_back({path, status.st_dev, status.st_ino});
    }
}

bool OutputFile::MeetsInput(const struct stat& status) {
    if (!S_ISREG(status.st_mode)) return false;
    for (const Input& input : inputs_) {
        if (input.device == status.st_dev && input.inode == status.st_ino) {
            same_input_ = input.path;
            return true;
        }
    }
    return false;
}

void OutputFile::RemoveLeftBy(const char* path, int process_id) {
    OutputFile output(path);
    struct stat status;
    bool exists = false;
    if (output.path_.empty() || !output.Locate(&status, &exists) || output.through_descriptor_) {
        return;
    }
    std::string prefix = MadePrefix(output.name_, static_cast<unsigned>(process_id));
    int listing_descriptor = openat(output.directory_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = listing_descriptor >= 0 ? fdopendir(listing_descriptor) : nullptr;
    if (listing == nullptr) {
        if (listing_descriptor >= 0) close(listing_descriptor);
        return;
    }
    while (struct dirent* entry = readdir(listing)) {
        std::string name = entry->d_name;
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        if (name.find_first_not_of("0123456789abcdef", prefix.size()) != std::string::npos) {
            continue;
        }
        struct stat made;
        if (fstatat(dirfd(listing), name.c_str(), &made, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(made.st_mode) && made.st_uid == geteuid()) {
            unlinkat(dirfd(listing), name.c_str(), 0);
        }
    }
    closedir(listing);
}

bool OutputFile::Prepare() {
    Discard();
    error_.clear();
    same_input_.clear();
    write_path_.clear();
    existed_ = false;
    regular_ = false;
    through_descriptor_ = false;
    if (path_.empty()) {
        errno = ENOENT;
        return Fail();
    }
    struct stat status;
    bool exists = false;
    if (!Locate(&status, &exists)) return Fail();
    if (through_descriptor_) return PrepareThroughDescriptor();
    if (!exists) {
        if (!MakeBeside(0666)) return Fail();
        way_ = Way::kReplace;
        write_path_ = NameFor(made_descriptor_, made_);
        return true;
    }
    if (S_ISDIR(status.st_mode)) {
        errno = EISDIR;
        return Fail();
    }
    if (MeetsInput(status)) return false;
    existed_ = true;
    // Another user's file in a shared directory would keep that user able to change the output.
    if ((S_ISREG(status.st_mode) || S_ISFIFO(status.st_mode)) && !Trusted(directory_, status)) {
        errno = EACCES;
        return Fail();
    }
    if (S_ISREG(status.st_mode)) return PrepareRegular(status);
    way_ = Way::kInPlace;
    write_path_ = NameFor(entry_descriptor_, name_);
    return true;
}

bool OutputFile::PrepareRegular(const struct stat& status) {
    regular_ = true;
    CloseDescriptor(entry_descriptor_);
    // Only a file the process may write is written, by a rename or in place.
    target_descriptor_ = openat(directory_, name_.c_str(),
                                O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat old;
    if (target_descriptor_ < 0 || fstat(target_descriptor_, &old) != 0) return Fail();
    if (old.st_dev != status.st_dev || old.st_ino != status.st_ino) {
        errno = EAGAIN;  // the name was given to another file meanwhile
        return Fail();
    }
    mode_ = old.st_mode & 07777;
    bool beside = MakeBeside(0600);
    int beside_error = errno;
    if (beside && old.st_nlink == 1) {
        struct stat made;
        uid_t owner = static_cast<uid_t>(-1);
        gid_t group = static_cast<gid_t>(-1);
        if (fstat(made_descriptor_, &made) == 0) {
            if (made.st_uid != old.st_uid) owner = old.st_uid;
            if (made.st_gid != old.st_gid) group = old.st_gid;
        }
        bool same = owner == static_cast<uid_t>(-1) && group == static_cast<gid_t>(-1);
        if (same || fchown(made_descriptor_, owner, group) == 0) {
            CloseDescriptor(target_descriptor_);
            way_ = Way::kReplace;
            write_path_ = NameFor(made_descriptor_, made_);
            return true;
        }
    }
    // The file keeps its owner, group and other names only when its bytes are copied in.
    if (beside || MakeInMemory()) {
        way_ = Way::kCopyIn;
        write_path_ = NameFor(made_descriptor_, made_);
        return true;
    }
    errno = beside_error;
    return Fail();
}

bool OutputFile::PrepareThroughDescriptor() {
    existed_ = true;
    // Opened without truncation: what the descriptor leads to keeps its bytes until Commit.
    target_descriptor_ = openat(directory_, name_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    struct stat status;
    if (target_descriptor_ < 0 || fstat(target_descriptor_, &status) != 0) return Fail();
    if (MeetsInput(status)) {
        CloseDescriptor(target_descriptor_);
        return false;
    }
    regular_ = S_ISREG(status.st_mode);
    // A regular file takes the whole output at Commit, copied in as into a hard-linked file, so
    // that a failure or a refusal before it leaves the file as it was.
    if (regular_) return PrepareInMemory();
    way_ = Way::kInPlace;
    write_path_ = NameFor(target_descriptor_, name_);
    return true;
}

bool OutputFile::MakeBeside(int mode) {
    std::string prefix = MadePrefix(name_, static_cast<unsigned>(getpid()));
    // Registered as it is made: a signal between the two would leave the file.
    SignalCleanup::Hold hold;
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        std::string name = prefix + RandomNameDigits();
        int descriptor = openat(directory_, name.c_str(),
                                O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (descriptor >= 0) {
            made_ = name;
            made_descriptor_ = descriptor;
            made_token_ = SignalCleanup::RemoveOnSignalAt(directory_, name.c_str());
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

bool OutputFile::MakeInMemory() {
    made_descriptor_ = memfd_create("output", MFD_CLOEXEC);
    return made_descriptor_ >= 0;
}

bool OutputFile::PrepareInMemory() {
    if (!MakeInMemory()) return Fail();
    way_ = Way::kCopyIn;
    write_path_ = NameFor(made_descriptor_, "");
    return true;
}

bool OutputFile::CommitCopy() {
    bool copied = CopyIntoFile(made_descriptor_, target_descriptor_, lock_notice_, &error_);
    int descriptor = target_descriptor_;
    target_descriptor_ = -1;
    if (close(descriptor) != 0 && copied) return Fail();
    return copied;
}

bool OutputFile::CopyOverMountPoint() {
    // The name is opened again as it stands: what the rename could not replace.
    target_descriptor_ = openat(directory_, name_.c_str(),
                                O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat status;
    if (target_descriptor_ < 0 || fstat(target_descriptor_, &status) != 0) return Fail();
    if (!S_ISREG(status.st_mode)) {
        errno = EBUSY;
        return Fail();
    }
    regular_ = true;
    return CommitCopy();
}

bool OutputFile::Commit() {
    bool done = true;
    if (way_ == Way::kReplace) {
        if (existed_ && fchmod(made_descriptor_, mode_) != 0) done = Fail();
        if (done && renameat(directory_, made_.c_str(), directory_, name_.c_str()) == 0) {
            SignalCleanup::Forget(made_token_);
            made_token_ = -1;
            made_.clear();
        } else if (done && errno == EBUSY && existed_) {
            // A file that is a mount point (a bind-mounted single file) cannot be renamed over:
            // it takes the bytes in place, as a hard-linked file does.
            done = CopyOverMountPoint();
        } else if (done) {
            done = Fail();
        }
        int descriptor = made_descriptor_;
        made_descriptor_ = -1;
        if (close(descriptor) != 0 && done) done = Fail();
    } else if (way_ == Way::kCopyIn) {
        done = CommitCopy();
    }
    RemoveMade();
    CloseAll();
    way_ = Way::kNone;
    return done;
}

void OutputFile::Discard() {
    RemoveMade();
    CloseAll();
    way_ = Way::kNone;
}

void OutputFile::RemoveMade() {
    CloseDescriptor(made_descriptor_);
    if (!made_.empty()) unlinkat(directory_, made_.c_str(), 0);
    made_.clear();
    SignalCleanup::Forget(made_token_);
    made_token_ = -1;
}

void OutputFile::CloseAll() {
    CloseDescriptor(target_descriptor_);
    CloseDescriptor(made_descriptor_);
    CloseDescriptor(entry_descriptor_);
    // Last: a registered removal is made relative to the directory.
    CloseDescriptor(directory_);
}
