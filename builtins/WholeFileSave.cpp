#include "builtins/WholeFileSave.h"

#include <string>

namespace {

constexpr int kOpenRead = 1;
constexpr int kOpenWrite = 2;
constexpr int kOpenPrivate = 0x100;
constexpr int kOpenReplacing = 0x200;
constexpr int kDevice = 020000;
constexpr int kSymbolicLink = 0120000;
constexpr int kFileType = 0170000;
constexpr const char* kCreateFailed = "Unable to create output file:";
constexpr const char* kWriteFailed = "Unable to write output file:";

struct Target {
    zkProgram program;
    int location;
    std::string name;
    WholeFileReport report;
    zkVariable result;

    int Length() const { return static_cast<int>(name.size()); }
    void Report(const char* message, zkFile file) const {
        if (report != nullptr) report(program, result, message, file);
    }
};

bool WriteAll(zkFile file, const unsigned char* bytes, int32_t size) {
    int32_t done = 0;
    while (done < size) {
        int n = zkFile_Write(file, bytes + done, size - done);
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

// The work file the host made for a save, removed when the save does not rename it.
class WorkFile {
   public:
    WorkFile(const Target& target, int mode) : target_(target) {
        file_ = zkFile_MakeTemporary(target.program, target.location, target.name.data(),
                                     target.Length(), mode, &name_, &length_);
    }
    ~WorkFile() {
        // Removed while it is still open and locked: no other save takes it for a leftover.
        if (file_ != nullptr && !kept_) {
            zkFile_Delete(target_.program, target_.location, name_, length_);
        }
        if (file_ != nullptr) zkFile_Close(file_);
        delete[] name_;
    }
    WorkFile(const WorkFile&) = delete;
    WorkFile& operator=(const WorkFile&) = delete;

    zkFile Get() const { return file_; }
    // Renames the work file over the target (while it is still locked). False on failure.
    bool RenameOverTarget() {
        kept_ = zkFile_Rename(target_.program, target_.location, name_, length_, target_.location,
                              target_.name.data(), target_.Length()) >= 0;
        return kept_;
    }
    // Copies the work file into the target in place. False on failure.
    bool CopyIntoTarget() const {
        return zkFile_Copy(target_.program, target_.location, name_, length_, target_.location,
                           target_.name.data(), target_.Length()) >= 0;
    }

   private:
    const Target& target_;
    zkFile file_ = nullptr;
    char* name_ = nullptr;
    int length_ = 0;
    bool kept_ = false;
};

// The old file when there is one, open for writing while the save goes on: only a file the
// program may write is replaced.
class OldFile {
   public:
    OldFile(const Target& target, bool exists)
        : file_(exists ? zkFile_Open(target.program, target.location, target.name.data(),
                                     target.Length(), kOpenWrite)
                       : nullptr) {}
    ~OldFile() {
        if (file_ != nullptr) zkFile_Close(file_);
    }
    OldFile(const OldFile&) = delete;
    OldFile& operator=(const OldFile&) = delete;
    zkFile Get() const { return file_; }

   private:
    zkFile file_;
};

bool SameOwner(zkFile a, zkFile b) {
    return zkFile_OwnerID(a) == zkFile_OwnerID(b) && zkFile_GroupID(a) == zkFile_GroupID(b);
}

}  // namespace

bool SaveWholeFile(zkProgram program, int location, const char* path, int length,
                   const unsigned char* bytes, int32_t size, SavedFile kind, WholeFileReport report,
                   zkVariable result) {
    Target target{program, location,
                  std::string(path != nullptr ? path : "",
                              path != nullptr && length > 0 ? static_cast<size_t>(length) : 0),
                  report, result};
    const std::string& name = target.name;
    // The mode of the name itself: a link is told from what it leads to. Below 0 for a name
    // that is free, or a link that leads nowhere or out of the storage (replaced by the file).
    int mode = zkFile_Mode(program, location, name.data(), target.Length());
    // A link keeps leading where it did, and a device, FIFO or socket is never replaced: the
    // bytes go into what the name leads to, in place (the host refuses a device there).
    bool in_place = mode >= 0 && ((mode & kFileType) == kSymbolicLink || (mode & kDevice) != 0);
    OldFile old(target, mode >= 0);
    if (mode >= 0 && old.Get() == nullptr) {
        target.Report(kCreateFailed, nullptr);
        return false;
    }
    int work_mode = kOpenRead | kOpenWrite | kOpenReplacing;
    if (kind == SavedFile::kPrivate && mode < 0) work_mode |= kOpenPrivate;
    WorkFile work(target, work_mode);
    if (work.Get() == nullptr) {
        target.Report(kCreateFailed, nullptr);
        return false;
    }
    if (!WriteAll(work.Get(), bytes, size)) {
        // The file's own text goes with it when it closes.
        target.Report(kWriteFailed, work.Get());
        return false;
    }
    // A file of another owner or group keeps them when it is written in place.
    if (in_place || (old.Get() != nullptr && !SameOwner(work.Get(), old.Get()))) {
        if (work.CopyIntoTarget()) return true;
        target.Report(kWriteFailed, nullptr);
        return false;
    }
    if (work.RenameOverTarget()) return true;
    target.Report(kCreateFailed, nullptr);
    return false;
}
