// Win32FileManager: construction, error texts, opening by mode, and the relative forms.
#include "core/win32/Win32FileManager.h"

#include <cstdio>
#include <cstring>

#include "core/win32/SandboxPlace.h"
#include "core/win32/Win32File.h"
#include "platform/WinError.h"
#include "platform/WinFile.h"
#include "platform/WinFileAt.h"

namespace {

// Passed to each CreateFileA here and recorded in the Win32File, whose Reopen passes it again.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

DWORD AccessOf(int mode) {
    // With neither flag the access is 0; with both, read and write.
    DWORD access = 0;
    if (mode & FileManager::kOpenRead) access |= GENERIC_READ;
    if (mode & FileManager::kOpenWrite) access |= GENERIC_WRITE;
    return access;
}

SECURITY_ATTRIBUTES* SecurityOf(int mode) {
    // kOpenPrivate creates the file with security limited to its owner; null keeps the default
    // security.
    return (mode & FileManager::kOpenPrivate) ? OwnerOnlySecurity() : nullptr;
}

// The creation rule of an open mode, by precedence.
DWORD DispositionOf(int mode) {
    // kOpenExclusive wins over every other flag, so Exclusive with Truncate still gives
    // CREATE_NEW. Create with Truncate gives CREATE_ALWAYS, and Truncate alone gives
    // TRUNCATE_EXISTING, which fails on a missing file. MustExist is tested before Append and
    // Create, so Append with MustExist gives OPEN_EXISTING.
    if (mode & FileManager::kOpenExclusive) return CREATE_NEW;
    if ((mode & FileManager::kOpenCreate) && (mode & FileManager::kOpenTruncate)) {
        return CREATE_ALWAYS;
    }
    if (mode & FileManager::kOpenTruncate) return TRUNCATE_EXISTING;
    if (mode & FileManager::kOpenMustExist) return OPEN_EXISTING;
    if (mode & (FileManager::kOpenAppend | FileManager::kOpenCreate)) return OPEN_ALWAYS;
    return OPEN_EXISTING;
}

}  // namespace

Win32FileManager::Win32FileManager(ZirkApplication* application) : FileManager(application) {}

// Only the configured directories are carried over. Each path gets its own new Win32FilePath,
// freed by this manager's destructor, and the open roots are copied from the other manager.
Win32FileManager::Win32FileManager(ZirkApplication* application, Win32FileManager& other)
    : FileManager(application),
      data_root_(other.data_root_),
      script_root_(other.script_root_),
      temporary_root_(other.temporary_root_) {
    if (other.script_directory_) script_directory_ = new Win32FilePath(*other.script_directory_);
    if (other.data_directory_) data_directory_ = new Win32FilePath(*other.data_directory_);
    if (other.temporary_directory_) {
        temporary_directory_ = new Win32FilePath(*other.temporary_directory_);
    }
}

Win32FileManager::~Win32FileManager() {
    delete script_directory_;
    delete data_directory_;
    delete temporary_directory_;
}

const char* Win32FileManager::SystemErrorText() {
    // The text goes into the manager's one buffer, so each call overwrites the text an earlier
    // call returned.
    DWORD code = GetLastError();
    DWORD length =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                       system_error_text_, sizeof system_error_text_, nullptr);
    if (length == 0) {
        // When the system has no message for the code, the buffer gets a text naming the code
        // instead.
        std::snprintf(system_error_text_, sizeof system_error_text_, "Unknown error %d",
                      static_cast<int>(code));
    }
    return system_error_text_;
}

bool Win32FileManager::FailWithSystemError() {
    // Returns false so that a failing step can end a boolean chain, as in DeleteFileAt(...) ||
    // FailWithSystemError().
    SetErrorText(SystemErrorText());
    return false;
}

bool Win32FileManager::FailWithText(const char* text) {
    SetErrorText(text);
    return false;
}

namespace {

HANDLE Opened(HANDLE handle, Win32FileManager* manager) {
    // Turns INVALID_HANDLE_VALUE into null, which the OpenBriefly callers test, setting the
    // manager's error first.
    if (handle == INVALID_HANDLE_VALUE) {
        manager->SetError(String(manager->SystemErrorText()));
        return nullptr;
    }
    return handle;
}

}  // namespace

// Asks for no handle slot itself; the relative callers call RequestHandles before calling it.
void* Win32FileManager::OpenBriefly(const char* path, bool write, bool create) {
    DWORD access = GENERIC_READ | (write ? GENERIC_WRITE : 0);
    return Opened(CreateFileA(path, access, kShareAll, nullptr,
                              create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr),
                  this);
}

void* Win32FileManager::OpenBriefly(const BeneathPlace& place, bool write, bool create) {
    DWORD access = GENERIC_READ | (write ? GENERIC_WRITE : 0);
    // The relative form opens by name inside place.parent and passes no sharing, unlike the path
    // form.
    return Opened(CreateFileAt(place.parent, place.name.c_str(), access, nullptr,
                               create ? OPEN_ALWAYS : OPEN_EXISTING),
                  this);
}

File* Win32FileManager::AdoptFile(void* handle, int mode, std::uint32_t access, std::uint32_t share,
                                  const char* path, const BeneathRoot* root,
                                  const std::string& below) {
    // An append file is moved to the end once, at adoption. A later Seek moves it elsewhere, and
    // Write then writes at that position. On failure the handle is closed here, so the caller's
    // handle is used up either way.
    if (mode & kOpenAppend) {
        LONG high = 0;
        if (SetFilePointer(handle, 0, &high, FILE_END) == INVALID_SET_FILE_POINTER &&
            GetLastError() != NO_ERROR) {
            FailWithSystemError();
            CloseHandle(handle);
            return nullptr;
        }
    }
    // The attributes are always FILE_ATTRIBUTE_NORMAL, the same attributes every open in this file
    // uses.
    auto* file = new Win32File(this, handle, access, share, FILE_ATTRIBUTE_NORMAL, path);
    // A file opened for a relative operation reopens from its directory's descriptor, never
    // through a link.
    if (root != nullptr) file->ReopenBeneath(root, below);
    if ((mode & kOpenUnmanaged) == 0) AddFile(file);
    return file;
}

File* Win32FileManager::Open(const char* path, int mode) {
    // A handle slot is requested before opening; when it is refused, null is returned with
    // whatever error RequestHandles set.
    if (!RequestHandles(1)) return nullptr;
    DWORD access = AccessOf(mode);
    HANDLE handle = CreateFileA(path, access, kShareAll, SecurityOf(mode), DispositionOf(mode),
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        FailWithSystemError();
        return nullptr;
    }
    return AdoptFile(handle, mode, access, kShareAll, path, nullptr, std::string());
}

// The relative forms: find the place the path names, by a walk on directory descriptors, then
// act on that place (its directory and last name), never on a path text.

File* Win32FileManager::Open(int location, const char* path, int mode) {
    // An exclusive create makes a new name: a link in the last place is something that exists,
    // not a way to create its target elsewhere.
    SandboxPlace place(this, location, path,
                       (mode & kOpenExclusive) != 0 ? LastLink::kKeep : LastLink::kFollow);
    // A refused place or a refused handle slot returns null before anything is opened.
    if (!place.Ok() || !RequestHandles(1)) return nullptr;
    DWORD access = AccessOf(mode);
    HANDLE handle = CreateFileAt(place.Directory(), place.Name(), access, SecurityOf(mode),
                                 DispositionOf(mode));
    if (handle == INVALID_HANDLE_VALUE) {
        FailWithSystemError();
        return nullptr;
    }
    // The file takes the resolved absolute text as its path. When the walk reached a root, the
    // file also records that root and the remaining names, so Reopen walks again instead of
    // opening a path text.
    return AdoptFile(handle, mode, access, kShareAll, place.Place().Text().c_str(),
                     place.Place().root_reached, place.Place().below);
}

// The three lock operations take a link in the last place as it is, and refuse it.

std::int32_t Win32FileManager::Lock(int location, const char* path) {
    // The lock's temporary file lies beside the lock file, so the lock file must lie inside.
    SandboxPlace place(this, location, path, LastLink::kKeep, kNamesConfiguredDirectory);
    // A refused place gives kLockError.
    return place.Ok() ? Lock(place.Place()) : kLockError;
}

std::int32_t Win32FileManager::Lock_Valid(int location, const char* path) {
    SandboxPlace place(this, location, path, LastLink::kKeep);
    // A refused place gives kLockInvalid, not an error value.
    return place.Ok() ? Lock_Valid(place.Place()) : kLockInvalid;
}

// Operations that delete, move or replace work on a link in the last place itself, and refuse
// the configured directories and the directories that hold them.

bool Win32FileManager::Lock_Delete(int location, const char* path) {
    SandboxPlace place(this, location, path, LastLink::kKeep);
    // The && chain stops at the first refusal, and MayReplace sets its own error text.
    return place.Ok() && MayReplace(place.Place()) && Lock_Delete(place.Place());
}

bool Win32FileManager::Delete(int location, const char* path) {
    SandboxPlace place(this, location, path, LastLink::kKeep);
    return place.Ok() && MayReplace(place.Place()) &&
           (DeleteFileAt(place.Directory(), place.Name()) || FailWithSystemError());
}

bool Win32FileManager::Copy(int from_location, const char* from, int to_location, const char* to) {
    // The source is resolved and checked before the target, so a refused source reports its own
    // error and the target is never resolved.
    SandboxPlace source(this, from_location, from);
    if (!source.Ok()) return false;
    SandboxPlace target(this, to_location, to);
    return target.Ok() && MayReplace(target.Place()) &&
           (CopyFileAt(source.Directory(), source.Name(), target.Directory(), target.Name()) ||
            FailWithSystemError());
}

bool Win32FileManager::Rename(int from_location, const char* from, int to_location,
                              const char* to) {
    // Both ends keep a final link, so a link is moved as itself, and both ends must pass
    // MayReplace. MOVEFILE_COPY_ALLOWED lets the move copy and then delete when source and target
    // lie on different volumes.
    SandboxPlace source(this, from_location, from, LastLink::kKeep);
    if (!source.Ok() || !MayReplace(source.Place())) return false;
    SandboxPlace target(this, to_location, to, LastLink::kKeep);
    return target.Ok() && MayReplace(target.Place()) &&
           (MoveFileAt(source.Directory(), source.Name(), target.Directory(), target.Name(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED) ||
            FailWithSystemError());
}

bool Win32FileManager::TouchFile(int location, const char* path) {
    SandboxPlace place(this, location, path);
    if (!place.Ok() || !RequestHandles(1)) return false;
    // Opened for writing with create, so touching a missing file creates it; TouchHandle takes
    // over the handle and closes it.
    HANDLE handle = OpenBriefly(place.Place(), true, true);
    return handle != nullptr && TouchHandle(handle);
}

bool Win32FileManager::Exists(int location, const char* path, bool& exists) {
    SandboxPlace place(this, location, path);
    // Resolved rather than Ok: a place whose directory could not be opened (a negative descriptor)
    // still reaches ExistsFromError. A missing directory on the way therefore answers exists false
    // instead of failing.
    if (!place.Resolved()) return false;
    if (place.Directory() < 0) {
        ReportPlaceError(place.Place());
    } else if (GetFileAttributesAt(place.Directory(), place.Name()) != INVALID_FILE_ATTRIBUTES) {
        exists = true;
        return true;
    }
    // Reached both when the place's directory is missing and when the name's attributes cannot be
    // read.
    return ExistsFromError(exists);
}

bool Win32FileManager::Size(int location, const char* path, std::int64_t& size) {
    SandboxPlace place(this, location, path);
    LARGE_INTEGER value;
    if (!place.Ok()) return false;
    // The size is read by name, without opening the file, and size is written only on success.
    if (!GetFileSizeAt(place.Directory(), place.Name(), &value)) return FailWithSystemError();
    size = value.QuadPart;
    return true;
}

bool Win32FileManager::IsDirectory(int location, const char* path, bool& is_directory) {
    SandboxPlace place(this, location, path);
    if (!place.Ok()) return false;
    DWORD attributes = GetFileAttributesAt(place.Directory(), place.Name());
    if (attributes == INVALID_FILE_ATTRIBUTES) return FailWithSystemError();
    is_directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return true;
}

bool Win32FileManager::SetTime(int location, const char* path, std::int64_t seconds) {
    SandboxPlace place(this, location, path);
    if (!place.Ok() || !RequestHandles(1)) return false;
    // Opened for writing but without create, so setting the time of a missing file fails.
    HANDLE handle = OpenBriefly(place.Place(), true, false);
    return handle != nullptr && SetHandleTime(handle, seconds);
}

bool Win32FileManager::Time(int location, const char* path, std::int64_t& seconds) {
    SandboxPlace place(this, location, path);
    if (!place.Ok() || !RequestHandles(1)) return false;
    // A read-only open is enough to read the time, and it does not create a missing file.
    HANDLE handle = OpenBriefly(place.Place(), false, false);
    return handle != nullptr && HandleTime(handle, seconds);
}

bool Win32FileManager::MakeDirectory(int location, const char* path) {
    // As mkdir(2): a link in the last place is a name that exists, even when it leads nowhere.
    SandboxPlace place(this, location, path, LastLink::kKeep);
    return place.Ok() &&
           (CreateDirectoryAt(place.Directory(), place.Name()) || FailWithSystemError());
}

bool Win32FileManager::RemoveDirectory(int location, const char* path) {
    SandboxPlace place(this, location, path, LastLink::kKeep);
    if (!place.Ok() || !MayReplace(place.Place())) return false;
    // A link to a directory is removed as the link it is; the directory stays.
    DWORD attributes = GetFileAttributesAt(place.Directory(), place.Name());
    if (attributes == INVALID_FILE_ATTRIBUTES) return FailWithSystemError();
    // The reparse-point attribute picks the call: a link is deleted as a file, and anything else
    // is removed as a directory. Removing a real directory that is not empty fails with the
    // system's error.
    bool removed = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0
                       ? DeleteFileAt(place.Directory(), place.Name())
                       : RemoveDirectoryAt(place.Directory(), place.Name());
    return removed || FailWithSystemError();
}

bool Win32FileManager::MakeSymbolicLink(int target_location, const char* target, int link_location,
                                        const char* link) {
    // The target must lie inside: a link leads nowhere its script could not go itself. It is
    // written as the absolute resolved path, so that moving the link does not change where it
    // leads.
    SandboxPlace to(this, target_location, target, LastLink::kCheck);
    // Resolved rather than Ok: a target whose directory cannot be opened is accepted as long as
    // its path resolves inside.
    if (!to.Resolved()) return false;
    SandboxPlace at(this, link_location, link, LastLink::kKeep);
    return at.Ok() && MayReplace(at.Place()) &&
           (CreateSymbolicLinkAt(at.Directory(), at.Name(), to.Place().Text().c_str()) ||
            FailWithSystemError());
}

bool Win32FileManager::MakeSymbolicLink(const char* target, const char* link) {
    // Flags 0 make a file link, and the target goes unchecked, as absolute forms take their paths
    // as they are.
    return CreateSymbolicLinkA(link, target, 0) ? true : FailWithSystemError();
}

bool Win32FileManager::Mode(int location, const char* path, std::int32_t& mode) {
    // A link in the last place is kept, so that the mode can tell a link from what it names.
    SandboxPlace place(this, location, path, LastLink::kCheck);
    if (!place.Ok()) return false;
    DWORD attributes = GetFileAttributesAt(place.Directory(), place.Name());
    if (attributes == INVALID_FILE_ATTRIBUTES) return FailWithSystemError();
    // Without a reparse point, the attributes give the mode directly. For a link, the path is
    // resolved again, this time following the link. The target's attributes are then combined with
    // the reparse bit, so the mode shows both that the name is a link and what kind of file the
    // link leads to.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        return ModeFromAttributes(attributes, mode);
    SandboxPlace named(this, location, path);
    if (!named.Ok()) return false;
    DWORD target = GetFileAttributesAt(named.Directory(), named.Name());
    if (target == INVALID_FILE_ATTRIBUTES) return FailWithSystemError();
    return ModeFromAttributes(target | FILE_ATTRIBUTE_REPARSE_POINT, mode);
}

bool Win32FileManager::ChangeMode(int location, const char* path, std::int32_t mode) {
    // A configured directory made read-only would shut every script out of it.
    SandboxPlace place(this, location, path, LastLink::kFollow, kNamesConfiguredDirectory);
    if (!place.Ok()) return false;
    // The current attributes are read first and passed to ChangedAttributes, so the new set is
    // built from the old set and not from mode alone.
    DWORD attributes = GetFileAttributesAt(place.Directory(), place.Name());
    if (attributes == INVALID_FILE_ATTRIBUTES) return FailWithSystemError();
    return SetFileAttributesAt(place.Directory(), place.Name(), ChangedAttributes(attributes, mode))
               ? true
               : FailWithSystemError();
}

bool Win32FileManager::Listing(int location, const char* path, List<String>* names) {
    SandboxPlace place(this, location, path);
    if (!place.Ok()) return false;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileAt(place.Directory(), place.Name(), &data);
    if (find == INVALID_HANDLE_VALUE) return FailWithSystemError();
    // The first entry comes from FindFirstFileAt and each later entry from FindNextFileA. Names
    // are appended in the order the system returns them.
    do {
        names->Insert(new String(data.cFileName), ListPosition::kTail);
    } while (FindNextFileA(find, &data));
    // The loop ends on any failure of FindNextFileA, and only ERROR_NO_MORE_FILES means the
    // listing is complete. Names gathered before another error stay in the list, and the find
    // handle is closed either way.
    bool complete = GetLastError() == ERROR_NO_MORE_FILES;
    if (!complete) FailWithSystemError();
    FindClose(find);
    return complete;
}
