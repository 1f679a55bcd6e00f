/*
 * Implements each FileManager operation as one call into the zkFile_* or zkDirectory_* host
 * functions for the stored program. Every path goes with its byte length, and every location goes
 * through HostLocation. Most results count as failures when below 0 and are checked through
 * Succeeded. SetTime fails only on 0. Exists and IsDirectory turn any nonzero answer into true and
 * always return true. On failure TakeHostError copies the host's program-wide error text into the
 * manager's error, which SystemErrorText returns. Opened and temporary files come back as new
 * APIFile objects bound to this manager and the program.
 */
#include "builtins/ZKBTemplate/APIFileManager.h"

#include <cstring>

#include "builtins/ZKBTemplate/APIFile.h"
#include "hostbinding/HostInterface.h"

namespace {

// The host always receives a length: a null path goes with 0, and "a/b.txt" goes with 7, counted
// up to the first NUL.
int Length(const char* text) { return text == nullptr ? 0 : static_cast<int>(std::strlen(text)); }

}  // namespace

APIFileManager::APIFileManager(zkProgram program) : FileManager(nullptr), program_(program) {}

// Only kLocationScript keeps its meaning; 0, 2 or any unknown value such as 7 all become
// kHostLocationData.
int APIFileManager::HostLocation(int location) {
    return location == kLocationScript ? kHostLocationScript : kHostLocationData;
}

void APIFileManager::TakeHostError() {
    int length = 0;
    const char* text = zkFile_Error(program_, nullptr, &length);
    if (text == nullptr || length <= 0) {
        // Falling back to a fixed text means a failed operation never leaves the manager's error
        // empty.
        SetErrorText("Unknown error");
    } else {
        SetErrorText(text, length);
    }
}

bool APIFileManager::Succeeded(int result) {
    // Any value of 0 or more counts as success, so a host that returns a count or an index still
    // succeeds.
    if (result >= 0) return true;
    TakeHostError();
    return false;
}

// The text belongs to error_, so it shows the latest failure this manager recorded.
const char* APIFileManager::SystemErrorText() { return error_.Text(); }

File* APIFileManager::Open(int location, const char* path, int mode) {
    zkFile file = zkFile_Open(program_, HostLocation(location), path, Length(path), mode);
    // A null handle is the host's failure signal. mode reaches the host unchanged.
    if (file == nullptr) {
        TakeHostError();
        return nullptr;
    }
    return new APIFile(this, program_, file);
}

// Every location-less form calls the location form with kLocationScript, so both forms share one
// code path.
File* APIFileManager::Open(const char* path, int mode) { return Open(kLocationScript, path, mode); }

std::int32_t APIFileManager::Lock(int, const char*) {
    // The lock-file operations make no host call. Each only records its error text and returns its
    // failure value: kLockError, kLockInvalid or false.
    SetErrorText("APIFileManager::Lock unimplemented");
    return kLockError;
}

std::int32_t APIFileManager::Lock(const char* path) { return Lock(kLocationScript, path); }

std::int32_t APIFileManager::Lock_Valid(int, const char*) {
    SetErrorText("APIFileManager::Lock_Valid unimplemented");
    return kLockInvalid;
}

std::int32_t APIFileManager::Lock_Valid(const char* path) {
    return Lock_Valid(kLocationScript, path);
}

bool APIFileManager::Lock_Delete(int, const char*) {
    SetErrorText("APIFileManager::Lock_Delete unimplemented");
    return false;
}

bool APIFileManager::Lock_Delete(const char* path) { return Lock_Delete(kLocationScript, path); }

bool APIFileManager::Delete(int location, const char* path) {
    return Succeeded(zkFile_Delete(program_, HostLocation(location), path, Length(path)));
}

bool APIFileManager::Delete(const char* path) { return Delete(kLocationScript, path); }

bool APIFileManager::Copy(int from_location, const char* from, int to_location, const char* to) {
    // Each path's location is translated separately, so a copy can go from script storage to data
    // storage.
    return Succeeded(zkFile_Copy(program_, HostLocation(from_location), from, Length(from),
                                 HostLocation(to_location), to, Length(to)));
}

bool APIFileManager::Copy(const char* from, const char* to) {
    return Copy(kLocationScript, from, kLocationScript, to);
}

bool APIFileManager::Rename(int from_location, const char* from, int to_location, const char* to) {
    // Like Copy, source and destination each keep their own location.
    return Succeeded(zkFile_Rename(program_, HostLocation(from_location), from, Length(from),
                                   HostLocation(to_location), to, Length(to)));
}

bool APIFileManager::Rename(const char* from, const char* to) {
    return Rename(kLocationScript, from, kLocationScript, to);
}

// Mapped like every other operation: the core's data location (0) is no host location.
bool APIFileManager::TouchFile(int location, const char* path) {
    return Succeeded(zkFile_TouchFile(program_, HostLocation(location), path, Length(path)));
}

bool APIFileManager::TouchFile(const char* path) { return TouchFile(kLocationScript, path); }

bool APIFileManager::Exists(int location, const char* path, bool& exists) {
    // Any nonzero host answer counts as present. The method returns true and leaves the manager's
    // error as it was.
    exists = zkFile_Exists(program_, HostLocation(location), path, Length(path)) != 0;
    return true;
}

bool APIFileManager::Exists(const char* path, bool& exists) {
    return Exists(kLocationScript, path, exists);
}

bool APIFileManager::Size(int location, const char* path, std::int64_t& size) {
    // A size of 0 is a success. Only a negative result fails, and then size keeps the caller's
    // value.
    std::int64_t result = zkFile_Size(program_, HostLocation(location), path, Length(path));
    if (result < 0) {
        TakeHostError();
        return false;
    }
    size = result;
    return true;
}

bool APIFileManager::Size(const char* path, std::int64_t& size) {
    return Size(kLocationScript, path, size);
}

bool APIFileManager::IsDirectory(int location, const char* path, bool& is_directory) {
    // As with Exists, any nonzero answer means a directory, and no host error is ever taken here.
    is_directory = zkFile_IsDirectory(program_, HostLocation(location), path, Length(path)) != 0;
    return true;
}

bool APIFileManager::IsDirectory(const char* path, bool& is_directory) {
    return IsDirectory(kLocationScript, path, is_directory);
}

// The host answers 0 for a failure here.
bool APIFileManager::SetTime(int location, const char* path, std::int64_t seconds) {
    // Here any nonzero answer, negative ones included, is a success, unlike the operations checked
    // through Succeeded.
    if (zkFile_SetTime(program_, HostLocation(location), path, Length(path), seconds) != 0) {
        return true;
    }
    TakeHostError();
    return false;
}

bool APIFileManager::SetTime(const char* path, std::int64_t seconds) {
    return SetTime(kLocationScript, path, seconds);
}

bool APIFileManager::Time(int location, const char* path, std::int64_t& seconds) {
    // The host answers an int that is widened into seconds. A negative answer fails and leaves
    // seconds unchanged.
    int result = zkFile_Time(program_, HostLocation(location), path, Length(path));
    if (result < 0) {
        TakeHostError();
        return false;
    }
    seconds = result;
    return true;
}

bool APIFileManager::Time(const char* path, std::int64_t& seconds) {
    return Time(kLocationScript, path, seconds);
}

bool APIFileManager::MakeDirectory(int location, const char* path) {
    return Succeeded(zkFile_MakeDirectory(program_, HostLocation(location), path, Length(path)));
}

bool APIFileManager::MakeDirectory(const char* path) {
    return MakeDirectory(kLocationScript, path);
}

bool APIFileManager::RemoveDirectory(int location, const char* path) {
    return Succeeded(zkFile_RemoveDirectory(program_, HostLocation(location), path, Length(path)));
}

bool APIFileManager::RemoveDirectory(const char* path) {
    return RemoveDirectory(kLocationScript, path);
}

bool APIFileManager::MakeSymbolicLink(int target_location, const char* target, int link_location,
                                      const char* link) {
    // target and link each keep their own location, so a link in one storage can point into the
    // other.
    return Succeeded(zkFile_MakeSymbolicLink(program_, HostLocation(target_location), target,
                                             Length(target), HostLocation(link_location), link,
                                             Length(link)));
}

bool APIFileManager::MakeSymbolicLink(const char* target, const char* link) {
    return MakeSymbolicLink(kLocationScript, target, kLocationScript, link);
}

bool APIFileManager::Mode(int location, const char* path, std::int32_t& mode) {
    // A negative answer is the failure; any other value, 0 included, becomes mode.
    int result = zkFile_Mode(program_, HostLocation(location), path, Length(path));
    if (result < 0) {
        TakeHostError();
        return false;
    }
    mode = result;
    return true;
}

bool APIFileManager::Mode(const char* path, std::int32_t& mode) {
    return Mode(kLocationScript, path, mode);
}

bool APIFileManager::ChangeMode(int location, const char* path, std::int32_t mode) {
    return Succeeded(
        zkFile_Change_Mode(program_, HostLocation(location), path, Length(path), mode));
}

bool APIFileManager::ChangeMode(const char* path, std::int32_t mode) {
    return ChangeMode(kLocationScript, path, mode);
}

File* APIFileManager::MakeTemporary(int location, const char* prefix, char** name, int mode) {
    int name_length = 0;
    // The prefix goes with its length, and name is passed straight to the host.
    zkFile file = zkFile_MakeTemporary(program_, HostLocation(location), prefix, Length(prefix),
                                       mode, name, &name_length);
    if (file == nullptr) {
        TakeHostError();
        return nullptr;
    }
    return new APIFile(this, program_, file);
}

File* APIFileManager::MakeTemporary(const char* prefix, char** name, int mode) {
    return MakeTemporary(kLocationScript, prefix, name, mode);
}

File* APIFileManager::MakeTemporary(int location, const char* directory, const char* prefix,
                                    char** name, int mode) {
    String path;
    // A non-empty directory is joined with '/': directory "tmp" and prefix "pg" give "tmp/pg".
    // Otherwise the prefix alone is used, or "" for a null prefix, and the path goes through the
    // location form above.
    if (directory != nullptr && directory[0] != '\0') {
        path = String(directory) + "/" + prefix;
    } else {
        path.Assign(prefix != nullptr ? prefix : "", -1);
    }
    return MakeTemporary(location, path.Text(), name, mode);
}

bool APIFileManager::Listing(int location, const char* path, List<String>* names) {
    // The list is freed on both the failing and the succeeding path, after its values have been
    // copied.
    zkVariableList list = zkVariableList_Allocate();
    if (zkDirectory_Listing(program_, HostLocation(location), path, Length(path), list) < 0) {
        TakeHostError();
        zkVariableList_Free(list);
        return false;
    }
    for (zkVariable entry = zkVariableList_First(list); entry != nullptr;
         entry = zkVariableList_Next(list)) {
        int length = 0;
        char* text = zkVariable_Value(entry, &length);
        // Each entry's value is copied into a new String and appended at the tail in the host's
        // order. Names already in the list stay ahead of the new ones.
        names->Insert(new String(text, length), ListPosition::kTail);
    }
    zkVariableList_Free(list);
    return true;
}

// The separator is whatever the host reports for this program.
char APIFileManager::PathSeparator() { return zkFile_Path_Separator(program_); }

char* APIFileManager::NormalizePath(std::int32_t, const char*, std::int32_t*, std::int32_t*) {
    return nullptr;
}
