#include "builtins/WholeFileSave.h"

#include <cstdio>
#include <string>

namespace {

constexpr int kOpenWrite = 2;
constexpr int kOpenCreate = 4;
constexpr int kOpenTruncate = 8;
constexpr int kDevice = 020000;
constexpr int kSymbolicLink = 0120000;
constexpr int kFileType = 0170000;
// Names tried for the directory a new file is made in before it is renamed into place.
constexpr int kDirectoryTries = 16;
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

// The bytes written into the file itself: created when missing, cut to nothing first. A write
// that fails takes a file it made away again, and leaves one that was there empty rather than
// holding a part of the bytes.
bool SaveInPlace(const Target& target, int mode, const unsigned char* bytes, int32_t size) {
    const std::string& name = target.name;
    zkFile file = zkFile_Open(target.program, target.location, name.data(), target.Length(),
                              kOpenWrite | kOpenCreate | kOpenTruncate);
    if (file == nullptr) {
        target.Report(kCreateFailed, nullptr);
        return false;
    }
    bool written = WriteAll(file, bytes, size);
    // The file's own text goes with it when it closes.
    if (!written) target.Report(kWriteFailed, file);
    zkFile_Close(file);
    if (written) return true;
    if (mode < 0) {
        zkFile_Delete(target.program, target.location, name.data(), target.Length());
    } else if ((mode & kFileType) != kDevice) {
        zkFile emptied = zkFile_Open(target.program, target.location, name.data(), target.Length(),
                                     kOpenWrite | kOpenTruncate);
        if (emptied != nullptr) zkFile_Close(emptied);
    }
    return false;
}

// A directory of its own beside the target, named after it, so that the file made in it can
// have any name and mode without meeting another's: the name made, or empty when none could
// be (the directory is read-only, or the name too long for a suffix).
std::string MakeWorkDirectory(const Target& target) {
    for (int i = 0; i < kDirectoryTries; i++) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%x", i);
        std::string directory = target.name + suffix;
        int length = static_cast<int>(directory.size());
        if (zkFile_MakeDirectory(target.program, target.location, directory.data(), length) >= 0) {
            return directory;
        }
        if (zkFile_Exists(target.program, target.location, directory.data(), length) == 0) {
            break;
        }
    }
    return std::string();
}

enum class Replaced { kDone, kFailed, kInPlace };

// The new file made in the work directory, as a copy of the old one when there is one, then
// renamed over the target. Where the rename would lose what the file is (its owner, a link) or
// the copy could not be made, the bytes written there only show that the write goes through
// before the file itself is cut.
Replaced Replace(const Target& target, zkFile old, bool link, const std::string& made,
                 const unsigned char* bytes, int32_t size) {
    zkProgram program = target.program;
    int location = target.location;
    int made_length = static_cast<int>(made.size());
    // A copy takes the old file's mode from the start.
    bool copied =
        old == nullptr || zkFile_Copy(program, location, target.name.data(), target.Length(),
                                      location, made.data(), made_length) >= 0;
    zkFile file = zkFile_Open(program, location, made.data(), made_length,
                              kOpenWrite | kOpenCreate | kOpenTruncate);
    if (file == nullptr) return Replaced::kInPlace;
    // The copy belongs to this process: a file of another owner keeps its owner only in place.
    bool same_owner = old == nullptr || (zkFile_OwnerID(file) == zkFile_OwnerID(old) &&
                                         zkFile_GroupID(file) == zkFile_GroupID(old));
    if (!WriteAll(file, bytes, size)) {
        target.Report(kWriteFailed, file);
        zkFile_Close(file);
        return Replaced::kFailed;
    }
    zkFile_Close(file);
    if (link || !copied || !same_owner) return Replaced::kInPlace;
    if (zkFile_Rename(program, location, made.data(), made_length, location, target.name.data(),
                      target.Length()) < 0) {
        target.Report(kCreateFailed, nullptr);
        return Replaced::kFailed;
    }
    return Replaced::kDone;
}

}  // namespace

bool SaveWholeFile(zkProgram program, int location, const char* path, int length,
                   const unsigned char* bytes, int32_t size, WholeFileReport report,
                   zkVariable result) {
    Target target{program, location,
                  std::string(path != nullptr ? path : "",
                              path != nullptr && length > 0 ? static_cast<size_t>(length) : 0),
                  report, result};
    const std::string& name = target.name;
    int mode = zkFile_Mode(program, location, name.data(), target.Length());
    // No name: nothing is made beside the storage's own directory; the open tells the failure.
    if (name.empty()) return SaveInPlace(target, mode, bytes, size);
    bool link = mode >= 0 && (mode & kFileType) == kSymbolicLink;
    // A file in place must be one this program may write: renaming over it would also replace
    // a file the program may not change.
    zkFile old = nullptr;
    if (!link && zkFile_Exists(program, location, name.data(), target.Length()) != 0) {
        old = zkFile_Open(program, location, name.data(), target.Length(), kOpenWrite);
        if (old == nullptr) {
            target.Report(kCreateFailed, nullptr);
            return false;
        }
    }
    std::string directory = MakeWorkDirectory(target);
    Replaced replaced = Replaced::kInPlace;
    if (!directory.empty()) {
        std::string made = directory + "/new";
        replaced = Replace(target, old, link, made, bytes, size);
        if (zkFile_Exists(program, location, made.data(), static_cast<int>(made.size())) != 0) {
            zkFile_Delete(program, location, made.data(), static_cast<int>(made.size()));
        }
        zkFile_RemoveDirectory(program, location, directory.data(),
                               static_cast<int>(directory.size()));
    }
    if (old != nullptr) zkFile_Close(old);
    if (replaced == Replaced::kInPlace) return SaveInPlace(target, mode, bytes, size);
    return replaced == Replaced::kDone;
}
