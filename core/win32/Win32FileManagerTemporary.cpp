// Win32FileManager: temporary files named prefix + '.' + the first free hexadecimal counter.
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/win32/ResolvedPath.h"
#include "core/win32/Win32File.h"
#include "core/win32/Win32FileManager.h"
#include "platform/WinError.h"
#include "platform/WinFile.h"

namespace {

constexpr unsigned kLastCounter = 0x7FFFFFFE;
// Room for '.', eight hexadecimal digits and the NUL, with some to spare.
constexpr int kSuffixRoom = 12;
// Other openers may read and write a temporary file, not delete it (where the system can
// forbid that).
constexpr DWORD kTemporaryShare = FILE_SHARE_READ | FILE_SHARE_WRITE;

}  // namespace

File* Win32FileManager::CreateTemporary(const char* create_prefix, const char* name_prefix,
                                        char** name, int mode) {
    DWORD access = 0;
    if (mode & kOpenRead) access |= GENERIC_READ;
    if (mode & kOpenWrite) access |= GENERIC_WRITE;
    size_t create_length = std::strlen(create_prefix);
    size_t name_length = std::strlen(name_prefix);
    char* create_name = new char[create_length + kSuffixRoom];
    char* caller_name = new char[name_length + kSuffixRoom];
    for (unsigned counter = 0; counter <= kLastCounter; counter++) {
        std::snprintf(create_name, create_length + kSuffixRoom, "%s.%x", create_prefix, counter);
        SECURITY_ATTRIBUTES* security = (mode & kOpenPrivate) ? OwnerOnlySecurity() : nullptr;
        HANDLE handle = CreateFileA(create_name, access, kTemporaryShare, security, CREATE_NEW,
                                    OpenAttributes(), nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            std::snprintf(caller_name, name_length + kSuffixRoom, "%s.%x", name_prefix, counter);
            File* file =
                new Win32File(this, handle, access, kTemporaryShare, OpenAttributes(), create_name);
            if ((mode & kOpenUnmanaged) == 0) AddFile(file);
            delete[] create_name;
            *name = caller_name;
            return file;
        }
        DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            FailWithSystemError();
            delete[] create_name;
            delete[] caller_name;
            return nullptr;
        }
    }
    delete[] create_name;
    delete[] caller_name;
    FailWithText("Unable to generate unique temporary filename");
    return nullptr;
}

File* Win32FileManager::MakeTemporary(const char* prefix, char** name, int mode) {
    if (!RequestHandles(1)) return nullptr;
    return CreateTemporary(prefix, prefix, name, mode);
}

File* Win32FileManager::MakeTemporary(int location, const char* prefix, char** name, int mode) {
    // A prefix naming the directory itself would put the file beside the directory, outside it.
    ResolvedPath resolved(this, location, prefix, "Invalid temporary filename prefix");
    if (!resolved.Ok()) return nullptr;
    if (!RequestHandles(1)) return nullptr;
    if (!EndsInDirectory(prefix)) return CreateTemporary(resolved.Text(), prefix, name, mode);
    // "sub/" or "a/b/.." make sub.0 or a.0: the caller gets that name in its normal form, not
    // its own text with the counter added, which would name another file.
    std::unique_ptr<char[]> normal(NormalizePath(0, prefix, nullptr, nullptr));
    return CreateTemporary(resolved.Text(), normal.get(), name, mode);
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
