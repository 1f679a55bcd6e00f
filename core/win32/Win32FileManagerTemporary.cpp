// Win32FileManager: temporary files named prefix + '.' + the first free hexadecimal counter.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/win32/SandboxPlace.h"
#include "core/win32/Win32File.h"
#include "core/win32/Win32FileManager.h"
#include "platform/WinError.h"
#include "platform/WinFile.h"
#include "platform/WinFileAt.h"
#include "platform/WorkFileAt.h"

namespace {

constexpr unsigned kLastCounter = 0x7FFFFFFE;
// Room for '.', eight hexadecimal digits and the NUL, with some to spare.
constexpr int kSuffixRoom = 12;
// Other openers may read and write a temporary file, not delete it (where the system can
// forbid that).
constexpr DWORD kTemporaryShare = FILE_SHARE_READ | FILE_SHARE_WRITE;

}  // namespace

File* Win32FileManager::CreateTemporary(const BeneathPlace& place, const char* path_prefix,
                                        const char* name_prefix, char** name, int mode) {
    DWORD access = 0;
    if (mode & kOpenRead) access |= GENERIC_READ;
    if (mode & kOpenWrite) access |= GENERIC_WRITE;
    SECURITY_ATTRIBUTES* security = (mode & kOpenPrivate) ? OwnerOnlySecurity() : nullptr;
    char suffix[kSuffixRoom];
    for (unsigned counter = 0; counter <= kLastCounter; counter++) {
        std::snprintf(suffix, sizeof suffix, ".%x", counter);
        // Made in the directory the place names, beside its last name: the name handed back
        // names the very file made.
        std::string created = place.name + suffix;
        HANDLE handle = CreateFileAt(place.parent, created.c_str(), access, security, CREATE_NEW);
        if (handle != INVALID_HANDLE_VALUE) {
            std::string path = std::string(path_prefix) + suffix;
            std::string below = place.below + suffix;
            File* file = AdoptFile(handle, mode & ~kOpenAppend, access, kTemporaryShare,
                                   path.c_str(), place.root_reached, below);
            if (file == nullptr) return nullptr;
            size_t length = std::strlen(name_prefix) + std::strlen(suffix) + 1;
            *name = new char[length];
            std::snprintf(*name, length, "%s%s", name_prefix, suffix);
            return file;
        }
        DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            FailWithSystemError();
            return nullptr;
        }
    }
    FailWithText("Unable to generate unique temporary filename");
    return nullptr;
}

namespace {

// The text up to and including the last separator ('/' or '\\'); empty when there is none.
std::string DirectoryPart(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

File* Win32FileManager::CreateWorkFile(const BeneathPlace& place, const std::string& path_text,
                                       const char* prefix, char** name, int mode) {
    DWORD access = 0;
    if (mode & kOpenRead) access |= GENERIC_READ;
    if (mode & kOpenWrite) access |= GENERIC_WRITE;
    std::string made;
    HANDLE handle = CreateWorkFileAt(place.parent, place.name.c_str(), access,
                                     (mode & kOpenPrivate) != 0, &made);
    if (handle == INVALID_HANDLE_VALUE) {
        FailWithSystemError();
        return nullptr;
    }
    std::string path = DirectoryPart(path_text) + made;
    std::string below = DirectoryPart(place.below) + made;
    File* file = AdoptFile(handle, mode & ~kOpenAppend, access, kTemporaryShare, path.c_str(),
                           place.root_reached, below);
    if (file == nullptr) return nullptr;
    // The lock the file was made with, taken again through the file so that it knows it holds
    // one: the handle pool never parks (closes) a file holding a lock.
    file->Lock(File::kLockExclusive, 0, 1);
    std::string handed = DirectoryPart(prefix) + made;
    *name = new char[handed.size() + 1];
    std::memcpy(*name, handed.c_str(), handed.size() + 1);
    return file;
}

File* Win32FileManager::MakeTemporary(const char* prefix, char** name, int mode) {
    if (!RequestHandles(1)) return nullptr;
    BeneathPlace place;
    if (!PlaceOfPath(prefix, &place)) {
        FailWithSystemError();
        return nullptr;
    }
    if (mode & kOpenReplacing) return CreateWorkFile(place, prefix, prefix, name, mode);
    return CreateTemporary(place, prefix, prefix, name, mode);
}

File* Win32FileManager::MakeTemporary(int location, const char* prefix, char** name, int mode) {
    // A prefix naming the directory itself would put the file beside the directory, outside it.
    // A link in the last place is no directory to follow: the file is made beside it, under
    // the name handed back.
    SandboxPlace place(this, location, prefix, LastLink::kKeep,
                       "Invalid temporary filename prefix");
    if (!place.Ok()) return nullptr;
    if (!RequestHandles(1)) return nullptr;
    if (mode & kOpenReplacing) {
        if (EndsInDirectory(prefix)) {
            FailWithText("Invalid temporary filename prefix");
            return nullptr;
        }
        return CreateWorkFile(place.Place(), place.Place().Text(), prefix, name, mode);
    }
    std::string path = place.Place().Text();
    if (!EndsInDirectory(prefix)) {
        return CreateTemporary(place.Place(), path.c_str(), prefix, name, mode);
    }
    // "sub/" or "a/b/.." make sub.0 or a.0: the caller gets that name in its normal form, not
    // its own text with the counter added, which would name another file.
    std::unique_ptr<char[]> normal(NormalizePath(0, prefix, nullptr, nullptr));
    return CreateTemporary(place.Place(), path.c_str(), normal.get(), name, mode);
}

File* Win32FileManager::MakeTemporary(int location, const char* directory, const char* prefix,
                                      char** name, int mode) {
    if (std::strpbrk(prefix, "/\\") != nullptr) {
        FailWithText("Invalid temporary filename prefix");
        return nullptr;
    }
    String path;
    if (directory == nullptr || directory[0] == '\0' || std::strcmp(directory, ".") == 0) {
        path.Assign(prefix);
    } else {
        path.Assign(directory);
        char last = directory[std::strlen(directory) - 1];
        if (last != '/' && last != '\\') path += '/';
        path += prefix;
    }
    return MakeTemporary(location, path.Text(), name, mode);
}
