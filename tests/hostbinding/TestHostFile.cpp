// The test host's file functions over the program's FileManager. The host's locations are 1
// (script storage) and 2 (data storage); every path is resolved inside its storage by the file
// manager, which refuses paths that leave it. Each failure leaves its text for zkFile_Error: the
// file's own, or the program's for a null file.
#include <errno.h>
#include <sys/stat.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <string>

#include "core/FileManager.h"
#include "core/List.h"
#include "hostbinding/HostProvider.h"
#include "tests/hostbinding/TestFileHandle.h"
#include "tests/hostbinding/TestHost.h"
#include "tests/hostbinding/TestHostHandles.h"

namespace {

// The program's file manager and the core location and NUL-terminated path of a host request.
// On a bad request the program's file error is set and Valid() is false.
class FileRequest {
   public:
    // `function` is the host function asked, named in reports.
    FileRequest(zkProgram program, int location, const char* path, int length,
                const char* function = __builtin_FUNCTION())
        : program_(ProgramOf(program)), files_(program_->GetFileManager()) {
        // A program started without storage has no file manager: the request is marked invalid,
        // and the path below is still copied, so Path() stays usable for reports.
        if (files_ == nullptr) {
            Fail("The program has no file storage");
        } else if (location == kHostLocationScript) {
            location_ = FileManager::kLocationScript;
        } else if (location == kHostLocationData) {
            location_ = FileManager::kLocationData;
        } else {
            // An unknown location is reported to HostRules under the asking host function's name,
            // and also fails the request, so the library gets its failure result plus a readable
            // reason; location_ keeps its data-storage default.
            HostRules::Broken(function, "file location " + std::to_string(location) +
                                            " is neither the script (1) nor the data (2) storage");
            Fail(("Unknown storage location " + std::to_string(location)).c_str());
        }
        // A length of -1 measures a NUL-terminated path, for example ("a.txt", -1) gives 5; a null
        // path gives 0 and leaves path_ empty.
        length = TextLength(path, length);
        if (path != nullptr) path_.assign(path, static_cast<size_t>(length));
        // Path() hands path_ on as a C string, so an embedded NUL would cut it short: ("a\0b", 3)
        // is refused here rather than resolved as "a".
        if (path_.find('\0') != std::string::npos) Fail("Invalid path");
    }

    bool Valid() const { return valid_; }
    FileManager* Files() const { return files_; }
    int Location() const { return location_; }
    const char* Path() const { return path_.c_str(); }
    TestProgram* Program() const { return program_; }

    // The text set here is what zkFile_Error returns when it is asked with a null file.
    void Fail(const char* text) {
        program_->SetFileError(String(text));
        valid_ = false;
    }
    // Takes the file manager's error as the program's file error. Returns `result`.
    template <typename T>
    T Failed(T result) {
        program_->SetFileError(files_->Error());
        return result;
    }

   private:
    TestProgram* program_;
    FileManager* files_;
    int location_ = FileManager::kLocationData;
    std::string path_;
    bool valid_ = true;
};

// Maps the file manager's bool to 0 on success or -1 on failure, keeping the manager's error text.
int Status(FileRequest& request, bool ok) { return ok ? 0 : request.Failed(-1); }

// TestHost::SetFileModes.
std::atomic<TestHost::FileModes> file_modes{TestHost::FileModes::kOurs};
// The open-mode bits a plain host keeps.
constexpr int kPlainModeBits = 0xFF;
// The owner, group and other read/write/execute bits, taken from stat for kPlainWithPermissions.
constexpr int kPermissionBits = 0777;

// Our own modes pass through unchanged; a plain host keeps only the low eight bits, so 0x301
// becomes 0x01 and the owner-only and work-file bits are dropped.
int HostMode(int mode) {
    return file_modes == TestHost::FileModes::kOurs ? mode : mode & kPlainModeBits;
}

// The name a request reaches in the file system, for a host that tells permission bits: the
// file manager has checked it (its own Mode succeeded) first.
std::string NamedFile(FileRequest& request, int location) {
    // Joins the program's storage directory for the host location number given to the host
    // function with the relative path, for stat and chmod.
    return request.Program()->StorageDirectory(location) + "/" + request.Path();
}

// Unlike Status it records nothing, because a failure on an open handle leaves its reason in the
// file, where zkFile_Error looks first.
int FileStatus(bool ok) { return ok ? 0 : -1; }

}  // namespace

// The setting is atomic because programs may call file functions from other threads while a test
// changes it.
void TestHost::SetFileModes(FileModes modes) { file_modes = modes; }

// The returned handle wraps the core File and is registered with its program; zkFile_Close reports
// it back with FileClosed before deleting it.
zkFile zkFile_Open(zkProgram program, int location, const char* path, int length, int mode) {
    FileRequest request(program, location, path, length);
    if (!request.Valid()) return nullptr;
    File* file = request.Files()->Open(request.Location(), request.Path(), HostMode(mode));
    if (file == nullptr) return request.Failed(nullptr);
    auto* handle = new TestFileHandle(request.Program(), file);
    request.Program()->FileOpened(handle);
    return reinterpret_cast<zkFile>(handle);
}

int zkFile_Delete(zkProgram program, int location, const char* path, int length) {
    FileRequest request(program, location, path, length);
    if (!request.Valid()) return -1;
    return Status(request, request.Files()->Delete(request.Location(), request.Path()));
}

int zkFile_Rename(zkProgram program, int location, const char* path, int length,
                  int target_location, const char* target, int target_length) {
    // Both requests are built before either is checked, so when both are bad the program's file
    // error is the target's message.
    FileRequest from(program, location, path, length);
    FileRequest to(program, target_location, target, target_length);
    if (!from.Valid() || !to.Valid()) return -1;
    return Status(from,
                  from.Files()->Rename(from.Location(), from.Path(), to.Location(), to.Path()));
}

int zkFile_Copy(zkProgram program, int location, const char* path, int length, int target_location,
                const char* target, int target_length) {
    FileRequest from(program, location, path, length);
    FileRequest to(program, target_location, target, target_length);
    if (!from.Valid() || !to.Valid()) return -1;
    return Status(from, from.Files()->Copy(from.Location(), from.Path(), to.Location(), to.Path()));
}

// The first location and path name the link's target and the second the link itself; the file
// manager receives them in that order.
int zkFile_MakeSymbolicLink(zkProgram program, int location, const char* target, int target_length,
                            int link_location, const char* link, int link_length) {
    FileRequest to(program, location, target, target_length);
    FileRequest at(program, link_location, link, link_length);
    if (!to.Valid() || !at.Valid()) return -1;
    return Status(at,
                  at.Files()->MakeSymbolicLink(to.Location(), to.Path(), at.Location(), at.Path()));
}

int zkFile_Exists(zkProgram program, int location, const char* path, int length) {
    FileRequest request(program, location, path, length);
    bool exists = false;
    if (!request.Valid()) return 0;
    // A path that cannot be checked does not exist for the caller; the reason stays readable.
    if (!request.Files()->Exists(request.Location(), request.Path(), exists)) {
        return request.Failed(0);
    }
    // A true answer is the program's FileYes value, not a fixed 1.
    return exists ? request.Program()->FileYes() : 0;
}

int64_t zkFile_Size(zkProgram program, int location, const char* path, int length) {
    FileRequest request(program, location, path, length);
    int64_t size = 0;
    if (!request.Valid()) return -1;
    if (!request.Files()->Size(request.Location(), request.Path(), size)) {
        // The explicit type makes the template return int64_t, so -1 is not first narrowed to int.
        return request.Failed<int64_t>(-1);
    }
    return size;
}

int zkFile_SetTime(zkProgram program, int location, const char* path, int length, int64_t time) {
    FileRequest request(program, location, path, length);
    // This function reports 1 for success and 0 for failure, unlike the -1 convention of the other
    // path functions.
    if (!request.Valid()) return 0;
    if (!request.Files()->SetTime(request.Location(), request.Path(), time)) {
        return request.Failed(0);
    }
    return 1;
}

int zkFile_Time(zkProgram program, int location, const char* path, int length) {
    FileRequest request(program, location, path, length);
    int64_t seconds = 0;
    if (!request.Valid()) return -1;
    if (!request.Files()->Time(request.Location(), request.Path(), seconds)) {
        return request.Failed(-1);
    }
    // The 64-bit time is narrowed to the int result; a negative time, or one past INT_MAX such as
    // 2147483648, is refused, because -1 already means failure.
    if (seconds < 0 || seconds > INT_MAX) {
        request.Fail("The file's time does not fit the 32-bit result");
        return -1;
    }
    return static_cast<int>(seconds);
}

int zkFile_IsDirectory(zkProgram program, int location, const char* path, int length) {
    FileRequest request(program, location, path, length);
    bool directory = false;
    if (!request.Valid()) return 0;
    if (!request.Files()->IsDirectory(request.Location(), request.Path(), directory)) {
        return request.Failed(0);
    }
    return directory ? request.Program()->FileYes() : 0;
}

int zkFile_MakeDirectory(zkProgram program, int location, const char* path, int length) {
    FileRequest request(program, location, path, length);
    if (!request.Valid()) return -1;
    return Status(request, request.Files()->MakeDirectory(request.Location(), request.Path()));
}

int zkFile_RemoveDirectory(zkProgram program, int location, const char* path, int length) {
    FileRequest request(program, location, path, length);
    if (!request.Valid()) return -1;
    return Status(request, request.Files()->RemoveDirectory(request.Location(), request.Path()));
}

int zkFile_Mode(zkProgram program, int location, const char* path, int length) {
    FileRequest request(program, location, path, length);
    int32_t mode = 0;
    if (!request.Valid()) return -1;
    // The file manager checks and resolves the path first, so a path leaving its storage fails
    // here before stat ever sees the name.
    if (!request.Files()->Mode(request.Location(), request.Path(), mode)) return request.Failed(-1);
    struct stat status;
    // When stat fails, the manager's own mode is returned unchanged.
    if (file_modes == TestHost::FileModes::kPlainWithPermissions &&
        stat(NamedFile(request, location).c_str(), &status) == 0) {
        // The type bits stay the file manager's; the permission bits are those of what the
        // name leads to.
        mode = (mode & ~07777) | static_cast<int32_t>(status.st_mode & kPermissionBits);
    }
    return mode;
}

int zkFile_Change_Mode(zkProgram program, int location, const char* path, int length, int mode) {
    FileRequest request(program, location, path, length);
    if (!request.Valid()) return -1;
    // In this mode the manager only vouches for the path; the real permission bits are changed
    // with chmod on the named file.
    if (file_modes == TestHost::FileModes::kPlainWithPermissions) {
        int32_t checked = 0;
        if (!request.Files()->Mode(request.Location(), request.Path(), checked)) {
            return request.Failed(-1);
        }
        // Only the low twelve bits reach chmod: a mode of 0100644 sets 0644, and a failure's
        // reason is the system's error text.
        if (chmod(NamedFile(request, location).c_str(), static_cast<mode_t>(mode & 07777)) != 0) {
            request.Fail(std::strerror(errno));
            return -1;
        }
        return 0;
    }
    return Status(request, request.Files()->ChangeMode(request.Location(), request.Path(), mode));
}

char zkFile_Path_Separator(zkProgram program) {
    FileManager* files = ProgramOf(program)->GetFileManager();
    // A program without storage still gets '/' as its separator.
    return files ? files->PathSeparator() : '/';
}

int zkFile_OwnerID(zkFile file) {
    int32_t id = 0;
    // -1 stands for an owner that could not be read.
    return FileOf(file)->file->OwnerID(id) ? id : -1;
}

int zkFile_GroupID(zkFile file) {
    int32_t id = 0;
    return FileOf(file)->file->GroupID(id) ? id : -1;
}

int zkFile_Read(zkFile file, void* buffer, int size) {
    // Negative sizes are refused before reaching the file; the byte count read is narrowed to int.
    if (size < 0) return -1;
    return static_cast<int>(FileOf(file)->file->Read(buffer, size));
}

int zkFile_Write(zkFile file, const void* data, int length) {
    // Negative lengths are refused in the same way as for reads; the count written is narrowed to
    // int.
    if (length < 0) return -1;
    return static_cast<int>(FileOf(file)->file->Write(data, length));
}

int64_t zkFile_Seek(zkFile file, int64_t offset) { return FileOf(file)->file->Seek(offset); }

int64_t zkFile_Tell(zkFile file) { return FileOf(file)->file->Tell(); }

int64_t zkFile_Length(zkFile file) { return FileOf(file)->file->Length(); }

int zkFile_Lock(zkFile file, int kind, int64_t offset, int64_t length) {
    // Only kind 2 asks for an exclusive lock; every other kind, 1 included, is passed to the file
    // as 0.
    int core_kind = kind == 2 ? File::kLockExclusive : 0;
    return FileStatus(FileOf(file)->file->Lock(core_kind, offset, length));
}

int zkFile_Release(zkFile file, int64_t offset, int64_t length) {
    return FileStatus(FileOf(file)->file->Release(offset, length));
}

void zkFile_Close(zkFile file) {
    // Closing a null handle does nothing; otherwise the program forgets the handle before it is
    // deleted.
    if (file == nullptr) return;
    TestFileHandle* handle = FileOf(file);
    handle->program->FileClosed(handle);
    delete handle;
}

int zkFile_TouchFile(zkProgram program, int location, const char* path, int length) {
    FileRequest request(program, location, path, length);
    if (!request.Valid()) return -1;
    return Status(request, request.Files()->TouchFile(request.Location(), request.Path()));
}

int zkFile_LockFile(zkProgram program, int location, const char* path, int length) {
    FileRequest request(program, location, path, length);
    if (!request.Valid()) return -1;
    // Results map to 1 for taken, 0 for timed out, -2 for deadlock and -1 otherwise, each failure
    // keeping the manager's reason.
    switch (request.Files()->Lock(request.Location(), request.Path())) {
        case FileManager::kLockTaken:
            return 1;
        case FileManager::kLockTimedOut:
            return request.Failed(0);
        case FileManager::kLockDeadlock:
            return request.Failed(-2);
        default:
            return request.Failed(-1);
    }
}

int zkFile_LockFile_Valid(zkProgram program, int location, const char* path, int length) {
    FileRequest request(program, location, path, length);
    if (!request.Valid()) return -1;
    // 1 means valid, 0 stale and -2 held by this program; only other outcomes count as failures
    // with a reason.
    switch (request.Files()->Lock_Valid(request.Location(), request.Path())) {
        case FileManager::kLockValid:
            return 1;
        case FileManager::kLockStale:
            return 0;
        case FileManager::kLockOwn:
            return -2;
        default:
            return request.Failed(-1);
    }
}

zkFile zkFile_MakeTemporary(zkProgram program, int location, const char* prefix, int length,
                            int mode, char** name, int* name_length) {
    // The prefix is checked and resolved like any path, inside the requested storage.
    FileRequest request(program, location, prefix, length);
    if (!request.Valid()) return nullptr;
    char* made = nullptr;
    File* file =
        request.Files()->MakeTemporary(request.Location(), request.Path(), &made, HostMode(mode));
    if (file == nullptr) return request.Failed(nullptr);
    // A requested name is handed over to the caller as a given block; when no name is asked for,
    // the manager's string is freed here.
    if (name) {
        *name = made;
        if (made) HostRules::BlockGiven(made, std::strlen(made) + 1);
    } else {
        delete[] made;
    }
    if (name_length) *name_length = made ? static_cast<int>(std::strlen(made)) : 0;
    auto* handle = new TestFileHandle(request.Program(), file);
    request.Program()->FileOpened(handle);
    return reinterpret_cast<zkFile>(handle);
}

int zkDirectory_Listing(zkProgram program, int location, const char* path, int length,
                        zkVariableList list) {
    FileRequest request(program, location, path, length);
    if (!request.Valid()) return -1;
    // The manager fills this list, and each name becomes an unnamed text variable at the list's
    // tail.
    List<String> names(1);
    if (!request.Files()->Listing(request.Location(), request.Path(), &names)) {
        return request.Failed(-1);
    }
    int count = 0;
    for (String* name = names.First(); name; name = names.Next()) {
        Variable* entry = new Variable("", 0, name->Text(), name->Length());
        ListOf(list)->Insert(entry, ListPosition::kTail);
        // This drops only the reference made by new just above.
        entry->Release();
        count++;
    }
    // The result is the number of names added, which is 0 for an empty directory.
    return count;
}

const char* zkFile_Error(zkProgram program, zkFile file, int* length) {
    // A handle's own error wins over the program's; empty text gives a null pointer with length 0.
    const String& text = file ? FileOf(file)->file->Error() : ProgramOf(program)->FileError();
    if (length) *length = text.Length();
    return text.Length() > 0 ? text.Text() : nullptr;
}
