// Win32FileManager: construction, error texts, opening by mode, and the relative forms.
#include "core/win32/Win32FileManager.h"

#include <cstdio>
#include <cstring>

#include "core/win32/ResolvedPath.h"
#include "core/win32/Win32File.h"
#include "platform/WinError.h"
#include "platform/WinFile.h"

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

DWORD AccessOf(int mode) {
    DWORD access = 0;
    if (mode & FileManager::kOpenRead) access |= GENERIC_READ;
    if (mode & FileManager::kOpenWrite) access |= GENERIC_WRITE;
    return access;
}

SECURITY_ATTRIBUTES* SecurityOf(int mode) {
    return (mode & FileManager::kOpenPrivate) ? OwnerOnlySecurity() : nullptr;
}

// The creation rule of an open mode, by precedence.
DWORD DispositionOf(int mode) {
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

Win32FileManager::Win32FileManager(ZirkApplication* application, Win32FileManager& other)
    : FileManager(application) {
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
    DWORD code = GetLastError();
    DWORD length =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                       system_error_text_, sizeof system_error_text_, nullptr);
    if (length == 0) {
        std::snprintf(system_error_text_, sizeof system_error_text_, "Unknown error %d",
                      static_cast<int>(code));
    }
    return system_error_text_;
}

bool Win32FileManager::FailWithSystemError() {
    SetErrorText(SystemErrorText());
    return false;
}

bool Win32FileManager::FailWithText(const char* text) {
    SetErrorText(text);
    return false;
}

void* Win32FileManager::OpenBriefly(const char* path, bool write, bool create) {
    DWORD access = GENERIC_READ | (write ? GENERIC_WRITE : 0);
    HANDLE handle = CreateFileA(path, access, kShareAll, nullptr,
                                create ? OPEN_ALWAYS : OPEN_EXISTING, OpenAttributes(), nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        FailWithSystemError();
        return nullptr;
    }
    return handle;
}

std::uint32_t Win32FileManager::OpenAttributes() const {
    return FILE_ATTRIBUTE_NORMAL | (link_free_paths_ > 0 ? FILE_FLAG_NO_SYMBOLIC_LINKS : 0);
}

File* Win32FileManager::Open(const char* path, int mode) {
    if (!RequestHandles(1)) return nullptr;
    // Kept by the file for reopening: a file opened for a relative operation never reopens
    // through a link.
    DWORD attributes = OpenAttributes();
    DWORD access = AccessOf(mode);
    HANDLE handle = CreateFileA(path, access, kShareAll, SecurityOf(mode), DispositionOf(mode),
                                attributes, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        FailWithSystemError();
        return nullptr;
    }
    if (mode & kOpenAppend) {
        LONG high = 0;
        if (SetFilePointer(handle, 0, &high, FILE_END) == INVALID_SET_FILE_POINTER &&
            GetLastError() != NO_ERROR) {
            FailWithSystemError();
            CloseHandle(handle);
            return nullptr;
        }
    }
    File* file = new Win32File(this, handle, access, kShareAll, attributes, path);
    if ((mode & kOpenUnmanaged) == 0) AddFile(file);
    return file;
}

// The relative forms: resolve, then run the absolute form on the resolved text.

File* Win32FileManager::Open(int location, const char* path, int mode) {
    // An exclusive create makes a new name: a link in the last place is something that exists,
    // not a way to create its target elsewhere.
    ResolvedPath resolved(this, location, path,
                          (mode & kOpenExclusive) != 0 ? LastLink::kKeep : LastLink::kFollow);
    return resolved.Ok() ? Open(resolved.Text(), mode) : nullptr;
}

std::int32_t Win32FileManager::Lock(int location, const char* path) {
    // The lock's temporary file lies beside the lock file, so the lock file must lie inside.
    ResolvedPath resolved(this, location, path,
                          "The specified path names the configured directory itself");
    return resolved.Ok() ? Lock(resolved.Text()) : kLockError;
}

std::int32_t Win32FileManager::Lock_Valid(int location, const char* path) {
    ResolvedPath resolved(this, location, path);
    return resolved.Ok() ? Lock_Valid(resolved.Text()) : kLockInvalid;
}

// Operations that delete, move or replace work on a link in the last place itself, and refuse
// the configured directories and the directories that hold them.

bool Win32FileManager::Lock_Delete(int location, const char* path) {
    ResolvedPath resolved(this, location, path, LastLink::kKeep);
    return resolved.Ok() && MayReplace(resolved.Text()) && Lock_Delete(resolved.Text());
}

bool Win32FileManager::Delete(int location, const char* path) {
    ResolvedPath resolved(this, location, path, LastLink::kKeep);
    return resolved.Ok() && MayReplace(resolved.Text()) && Delete(resolved.Text());
}

bool Win32FileManager::Copy(int from_location, const char* from, int to_location, const char* to) {
    ResolvedPath source(this, from_location, from);
    if (!source.Ok()) return false;
    ResolvedPath target(this, to_location, to);
    return target.Ok() && MayReplace(target.Text()) && Copy(source.Text(), target.Text());
}

bool Win32FileManager::Rename(int from_location, const char* from, int to_location,
                              const char* to) {
    ResolvedPath source(this, from_location, from, LastLink::kKeep);
    if (!source.Ok() || !MayReplace(source.Text())) return false;
    ResolvedPath target(this, to_location, to, LastLink::kKeep);
    return target.Ok() && MayReplace(target.Text()) && Rename(source.Text(), target.Text());
}

bool Win32FileManager::TouchFile(int location, const char* path) {
    ResolvedPath resolved(this, location, path);
    return resolved.Ok() && TouchFile(resolved.Text());
}

bool Win32FileManager::Exists(int location, const char* path, bool& exists) {
    ResolvedPath resolved(this, location, path);
    return resolved.Ok() && Exists(resolved.Text(), exists);
}

bool Win32FileManager::Size(int location, const char* path, std::int64_t& size) {
    ResolvedPath resolved(this, location, path);
    return resolved.Ok() && Size(resolved.Text(), size);
}

bool Win32FileManager::IsDirectory(int location, const char* path, bool& is_directory) {
    ResolvedPath resolved(this, location, path);
    return resolved.Ok() && IsDirectory(resolved.Text(), is_directory);
}

bool Win32FileManager::SetTime(int location, const char* path, std::int64_t seconds) {
    ResolvedPath resolved(this, location, path);
    return resolved.Ok() && SetTime(resolved.Text(), seconds);
}

bool Win32FileManager::Time(int location, const char* path, std::int64_t& seconds) {
    ResolvedPath resolved(this, location, path);
    return resolved.Ok() && Time(resolved.Text(), seconds);
}

bool Win32FileManager::MakeDirectory(int location, const char* path) {
    ResolvedPath resolved(this, location, path);
    return resolved.Ok() && MakeDirectory(resolved.Text());
}

bool Win32FileManager::RemoveDirectory(int location, const char* path) {
    ResolvedPath resolved(this, location, path, LastLink::kKeep);
    if (!resolved.Ok() || !MayReplace(resolved.Text())) return false;
    // A link to a directory is removed as the link it is; the directory stays.
    Win32FilePath* followed = nullptr;
    bool is_link = !Resolve(location, path, &followed, LastLink::kFollow) ||
                   std::strcmp(followed->Text(), resolved.Text()) != 0;
    delete followed;
    return is_link ? Delete(resolved.Text()) : RemoveDirectory(resolved.Text());
}

bool Win32FileManager::MakeSymbolicLink(int target_location, const char* target, int link_location,
                                        const char* link) {
    // The target must lie inside: a link leads nowhere its script could not go itself. It is
    // written as the absolute resolved path, so that moving the link does not change where it
    // leads.
    ResolvedPath to(this, target_location, target, LastLink::kCheck);
    if (!to.Ok()) return false;
    ResolvedPath at(this, link_location, link, LastLink::kKeep);
    return at.Ok() && MayReplace(at.Text()) && MakeSymbolicLink(to.Text(), at.Text());
}

bool Win32FileManager::MakeSymbolicLink(const char* target, const char* link) {
    return CreateSymbolicLinkA(link, target, 0) ? true : FailWithSystemError();
}

bool Win32FileManager::Mode(int location, const char* path, std::int32_t& mode) {
    // A link in the last place is kept, so that the mode can tell a link from what it names.
    ResolvedPath resolved(this, location, path, LastLink::kCheck);
    return resolved.Ok() && Mode(resolved.Text(), mode);
}

bool Win32FileManager::ChangeMode(int location, const char* path, std::int32_t mode) {
    ResolvedPath resolved(this, location, path);
    return resolved.Ok() && ChangeMode(resolved.Text(), mode);
}

bool Win32FileManager::Listing(int location, const char* path, List<String>* names) {
    ResolvedPath resolved(this, location, path);
    if (!resolved.Ok()) return false;
    String pattern(resolved.Text());
    pattern += "/*.*";
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(pattern.Text(), &data);
    if (find == INVALID_HANDLE_VALUE) return FailWithSystemError();
    do {
        names->Insert(new String(data.cFileName), ListPosition::kTail);
    } while (FindNextFileA(find, &data));
    bool complete = GetLastError() == ERROR_NO_MORE_FILES;
    if (!complete) FailWithSystemError();
    FindClose(find);
    return complete;
}
