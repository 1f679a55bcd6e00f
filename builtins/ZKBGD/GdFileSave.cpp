#include "builtins/ZKBGD/GdFileSave.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "builtins/ZKBGD/GdState.h"

namespace {

constexpr int kOpenWrite = 2;
constexpr int kOpenCreate = 4;
constexpr int kOpenTruncate = 8;
constexpr int kSymbolicLink = 0120000;
constexpr int kFileType = 0170000;
// Names tried for the directory a new file is made in before it is renamed into place.
constexpr int kDirectoryTries = 16;

bool WriteAll(zkFile file, const unsigned char* bytes, int32_t size) {
    int32_t done = 0;
    while (done < size) {
        int n = zkFile_Write(file, bytes + done, size - done);
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

// The bytes written into the file itself: created when missing, cut to nothing first.
bool SaveInPlace(zkProgram program, zkVariable result, int location, const std::string& name,
                 const unsigned char* bytes, int32_t size) {
    zkFile file = zkFile_Open(program, location, name.data(), static_cast<int>(name.size()),
                              kOpenWrite | kOpenCreate | kOpenTruncate);
    if (file == nullptr) {
        GdReportFileError(program, result, "Unable to create output file:");
        return false;
    }
    bool written = WriteAll(file, bytes, size);
    // The file's own text goes with it when it closes.
    if (!written) GdReportFileError(program, result, "Unable to write output file:", file);
    zkFile_Close(file);
    return written;
}

// A directory of its own beside the target, named after it, so that the file made in it can
// have any name and mode without meeting another's: the name made, or empty when none could
// be (the directory is read-only, or the name too long for a suffix).
std::string MakeWorkDirectory(zkProgram program, int location, const std::string& name) {
    for (int i = 0; i < kDirectoryTries; i++) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%x", i);
        std::string directory = name + suffix;
        int length = static_cast<int>(directory.size());
        if (zkFile_MakeDirectory(program, location, directory.data(), length) >= 0) {
            return directory;
        }
        if (zkFile_Exists(program, location, directory.data(), length) == 0) break;
    }
    return std::string();
}

enum class Replaced { kDone, kFailed, kInPlace };

// The new file made in the work directory, as a copy of the old one when there is one, then
// renamed over the target.
Replaced Replace(zkProgram program, zkVariable result, int location, const std::string& name,
                 zkFile old, const std::string& directory, const unsigned char* bytes,
                 int32_t size) {
    std::string made = directory + "/image";
    int made_length = static_cast<int>(made.size());
    int length = static_cast<int>(name.size());
    // A copy takes the old file's mode from the start.
    if (old != nullptr && zkFile_Copy(program, location, name.data(), length, location, made.data(),
                                      made_length) < 0) {
        return Replaced::kInPlace;
    }
    zkFile file = zkFile_Open(program, location, made.data(), made_length,
                              kOpenWrite | kOpenCreate | kOpenTruncate);
    if (file == nullptr) return Replaced::kInPlace;
    // The copy belongs to this process: a file of another owner keeps its owner only in place.
    if (old != nullptr && (zkFile_OwnerID(file) != zkFile_OwnerID(old) ||
                           zkFile_GroupID(file) != zkFile_GroupID(old))) {
        zkFile_Close(file);
        return Replaced::kInPlace;
    }
    if (!WriteAll(file, bytes, size)) {
        GdReportFileError(program, result, "Unable to write output file:", file);
        zkFile_Close(file);
        return Replaced::kFailed;
    }
    zkFile_Close(file);
    if (zkFile_Rename(program, location, made.data(), made_length, location, name.data(), length) <
        0) {
        GdReportFileError(program, result, "Unable to create output file:");
        return Replaced::kFailed;
    }
    return Replaced::kDone;
}

}  // namespace

bool GdSaveFile(zkProgram program, zkVariable result, int location, const char* path, int length,
                const unsigned char* bytes, int32_t size) {
    std::string name(path != nullptr ? path : "",
                     path != nullptr ? static_cast<size_t>(length) : 0);
    int name_length = static_cast<int>(name.size());
    int mode = zkFile_Mode(program, location, name.data(), name_length);
    if (mode >= 0 && (mode & kFileType) == kSymbolicLink) {
        return SaveInPlace(program, result, location, name, bytes, size);
    }
    bool exists = zkFile_Exists(program, location, name.data(), name_length) != 0;
    // A file in place must be one this program may write: renaming over it would also replace
    // a file the program may not change.
    zkFile old = nullptr;
    if (exists) {
        old = zkFile_Open(program, location, name.data(), name_length, kOpenWrite);
        if (old == nullptr) {
            GdReportFileError(program, result, "Unable to create output file:");
            return false;
        }
    }
    std::string directory = MakeWorkDirectory(program, location, name);
    Replaced replaced = Replaced::kInPlace;
    if (!directory.empty()) {
        replaced = Replace(program, result, location, name, old, directory, bytes, size);
        std::string made = directory + "/image";
        if (zkFile_Exists(program, location, made.data(), static_cast<int>(made.size())) != 0) {
            zkFile_Delete(program, location, made.data(), static_cast<int>(made.size()));
        }
        zkFile_RemoveDirectory(program, location, directory.data(),
                               static_cast<int>(directory.size()));
    }
    if (old != nullptr) zkFile_Close(old);
    if (replaced == Replaced::kInPlace) {
        return SaveInPlace(program, result, location, name, bytes, size);
    }
    return replaced == Replaced::kDone;
}
