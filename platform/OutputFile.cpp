#include "platform/OutputFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/SignalCleanup.h"

namespace {

constexpr int kMaxLinks = 40;  // as many as the kernel follows in one path
constexpr int kNameTries = 100;
// The part of the output's name kept in the name of the file made for it, so that the made
// name, with its dot and suffix, stays within the 255 bytes of a name.
constexpr size_t kNameKept = 200;
constexpr size_t kCopyBlock = 64 * 1024;

// The path up to and including its last '/', or nothing.
std::string DirectoryPrefix(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string LastComponent(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The start of the name of every file process `process_id` makes for an output whose last
// component is `base`: ".<base>.<process id in hex>.".
std::string MadePrefix(const std::string& base, unsigned process_id) {
    char number[16];
    std::snprintf(number, sizeof number, ".%x.", process_id);
    return "." + (base.size() > kNameKept ? base.substr(0, kNameKept) : base) + number;
}

// A suffix to MadePrefix that differs between calls.
std::string UniqueSuffix() {
    static std::atomic<unsigned> counter{0};
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    unsigned mixed = static_cast<unsigned>(now.tv_nsec) ^ (counter.fetch_add(1) * 2654435761u);
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%x", mixed);
    return suffix;
}

// Removes from `directory` (a prefix ending in '/', or empty for the current directory) the
// regular files of this process's user whose names are `prefix` and a suffix UniqueSuffix could
// have made.
void RemoveMadeIn(const std::string& directory, const std::string& prefix) {
    DIR* listing = opendir(directory.empty() ? "." : directory.c_str());
    if (listing == nullptr) return;
    while (struct dirent* entry = readdir(listing)) {
        std::string name = entry->d_name;
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        if (name.find_first_not_of("0123456789abcdef", prefix.size()) != std::string::npos) {
            continue;
        }
        struct stat status;
        std::string path = directory + name;
        if (lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
            status.st_uid == geteuid()) {
            unlink(path.c_str());
        }
    }
    closedir(listing);
}

// Where a file made for an output goes when its own directory takes none, in order: $TMPDIR
// (when set), then /tmp; each ending in '/'.
std::vector<std::string> TemporaryDirectories() {
    std::vector<std::string> directories;
    const char* directory = std::getenv("TMPDIR");
    if (directory != nullptr && *directory != '\0')
        directories.push_back(std::string(directory) + "/");
    directories.push_back("/tmp/");
    return directories;
}

bool WriteAll(int descriptor, const char* data, size_t count) {
    while (count > 0) {
        ssize_t written = write(descriptor, data, count);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}

void CloseDescriptor(int& descriptor) {
    if (descriptor >= 0) close(descriptor);
    descriptor = -1;
}

}  // namespace

OutputFile::OutputFile(const char* path, Access access) : path_(path), access_(access) {}

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Fail() {
    error_ = std::strerror(errno);
    return false;
}

bool OutputFile::FollowLinks(const std::string& name, std::string* target) {
    std::string current = name;
    for (int hops = 0; hops < kMaxLinks; ++hops) {
        char text[PATH_MAX];
        ssize_t length = readlink(current.c_str(), text, sizeof text);
        if (length < 0) {
            // Not a link, or nothing there: this is where the output goes.
            if (errno != EINVAL && errno != ENOENT) return false;
            *target = current;
            return true;
        }
        if (static_cast<size_t>(length) == sizeof text) {
            errno = ENAMETOOLONG;
            return false;
        }
        std::string link(text, static_cast<size_t>(length));
        current = link[0] == '/' ? link : DirectoryPrefix(current) + link;
    }
    errno = ELOOP;
    return false;
}

bool OutputFile::FindTarget() {
    target_ = path_;
    struct stat status;
    if (lstat(path_.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
        // A link to a device is opened through the link (the kernel's own links of /proc too);
        // one to a regular file, or to nothing, is followed to the file it names.
        struct stat followed;
        bool special = stat(path_.c_str(), &followed) == 0 && !S_ISREG(followed.st_mode);
        if (!special && !FollowLinks(path_, &target_)) return false;
    }
    return true;
}

void OutputFile::RemoveLeftBy(const char* path, int process_id) {
    OutputFile output(path);
    if (output.path_.empty() || !output.FindTarget()) return;
    std::string prefix =
        MadePrefix(LastComponent(output.target_), static_cast<unsigned>(process_id));
    RemoveMadeIn(DirectoryPrefix(output.target_), prefix);
    for (const std::string& directory : TemporaryDirectories()) RemoveMadeIn(directory, prefix);
}

bool OutputFile::Prepare() {
    Discard();
    error_.clear();
    write_path_.clear();
    existed_ = false;
    regular_ = false;
    if (path_.empty()) {
        errno = ENOENT;
        return Fail();
    }
    if (!FindTarget()) return Fail();
    struct stat status;
    if (stat(target_.c_str(), &status) != 0) {
        if (errno != ENOENT) return Fail();
        if (target_.back() == '/') {
            errno = EISDIR;
            return Fail();
        }
        if (!MakeFile(DirectoryPrefix(target_), 0666)) return Fail();
        way_ = Way::kReplace;
        write_path_ = made_;
        return true;
    }
    if (S_ISDIR(status.st_mode)) {
        errno = EISDIR;
        return Fail();
    }
    existed_ = true;
    if (S_ISREG(status.st_mode)) return PrepareRegular();
    if (access_ == Access::kSequential) {
        way_ = Way::kInPlace;
        write_path_ = target_;
        return true;
    }
    if (!MakeFileInTemporaryDirectory()) return Fail();
    way_ = Way::kCopyIn;
    write_path_ = made_;
    return true;
}

bool OutputFile::PrepareRegular() {
    regular_ = true;
    // Only a file the process may write is written, by a rename or in place.
    target_descriptor_ = open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat old;
    if (target_descriptor_ < 0 || fstat(target_descriptor_, &old) != 0) return Fail();
    mode_ = old.st_mode & 07777;
    bool beside = MakeFile(DirectoryPrefix(target_), 0600);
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
            write_path_ = made_;
            return true;
        }
    }
    // The file keeps its owner, group and other names only when it is written in place.
    if (beside || MakeFileInTemporaryDirectory()) {
        way_ = Way::kCopyIn;
        write_path_ = made_;
        return true;
    }
    cut_token_ = SignalCleanup::CutOnSignal(target_descriptor_);
    way_ = Way::kInPlace;
    write_path_ = target_;
    return true;
}

bool OutputFile::MakeFile(const std::string& directory, int mode) {
    std::string prefix = MadePrefix(LastComponent(target_), static_cast<unsigned>(getpid()));
    // Registered as it is made: a signal between the two would leave the file.
    SignalCleanup::Hold hold;
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        std::string name = directory + prefix + UniqueSuffix();
        int descriptor =
            open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (descriptor >= 0) {
            made_ = name;
            made_descriptor_ = descriptor;
            made_token_ = SignalCleanup::RemoveOnSignal(name.c_str());
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

bool OutputFile::MakeFileInTemporaryDirectory() {
    for (const std::string& directory : TemporaryDirectories()) {
        if (MakeFile(directory, 0600)) return true;
    }
    return false;
}

bool OutputFile::CopyInto(int descriptor) {
    std::string block(kCopyBlock, '\0');
    off_t offset = 0;
    for (;;) {
        ssize_t got = pread(made_descriptor_, &block[0], block.size(), offset);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) return true;
        if (!WriteAll(descriptor, block.data(), static_cast<size_t>(got))) return false;
        offset += got;
    }
}

bool OutputFile::CommitCopy() {
    if (!regular_) {
        int descriptor = open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (descriptor < 0) return Fail();
        bool copied = CopyInto(descriptor);
        int copy_errno = errno;
        if (close(descriptor) != 0 && copied) return Fail();
        errno = copy_errno;
        return copied || Fail();
    }
    cut_token_ = SignalCleanup::CutOnSignal(target_descriptor_);
    bool copied = ftruncate(target_descriptor_, 0) == 0 && CopyInto(target_descriptor_);
    int copy_errno = errno;
    // A copy that stopped on the way leaves no part of the output behind.
    if (!copied) ftruncate(target_descriptor_, 0);
    SignalCleanup::Forget(cut_token_);
    cut_token_ = -1;
    if (close(target_descriptor_) != 0 && copied) {
        target_descriptor_ = -1;
        return Fail();
    }
    target_descriptor_ = -1;
    errno = copy_errno;
    return copied || Fail();
}

bool OutputFile::Commit() {
    bool done = true;
    if (way_ == Way::kReplace) {
        if (existed_ && fchmod(made_descriptor_, mode_) != 0) done = Fail();
        int descriptor = made_descriptor_;
        made_descriptor_ = -1;
        if (close(descriptor) != 0 && done) done = Fail();
        if (done && rename(made_.c_str(), target_.c_str()) != 0) done = Fail();
        if (done) {
            SignalCleanup::Forget(made_token_);
            made_token_ = -1;
            made_.clear();
        }
    } else if (way_ == Way::kCopyIn) {
        done = CommitCopy();
    }
    RemoveMade();
    CloseAll();
    way_ = Way::kNone;
    return done;
}

void OutputFile::Discard() {
    if (way_ == Way::kInPlace && regular_ && target_descriptor_ >= 0) {
        ftruncate(target_descriptor_, 0);
    }
    RemoveMade();
    CloseAll();
    way_ = Way::kNone;
}

void OutputFile::RemoveMade() {
    CloseDescriptor(made_descriptor_);
    if (!made_.empty()) unlink(made_.c_str());
    made_.clear();
    SignalCleanup::Forget(made_token_);
    made_token_ = -1;
}

void OutputFile::CloseAll() {
    // The registration goes first: a signal must not cut a descriptor number used anew.
    SignalCleanup::Forget(cut_token_);
    cut_token_ = -1;
    CloseDescriptor(target_descriptor_);
    CloseDescriptor(made_descriptor_);
}
