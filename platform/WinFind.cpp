// Directory listing in the shape of FindFirstFileA / FindNextFileA over opendir and readdir.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/ErrorState.h"
#include "platform/FileTimeConversion.h"
#include "platform/WinError.h"
#include "platform/WinFile.h"
#include "platform/WinFileInternal.h"

using platform_internal::SetErrorFromErrno;

namespace {

// The object a find HANDLE points to, made with new by FindFirstFileA or FindFirstInDirectory. It
// is freed by FindClose, or at once by FindFirst when no entry matches.
struct FindState {
    DIR* directory;
    std::string pattern;  // empty when every name matches
    bool follow;          // entries that are links are described by what they name
};

// Both "*" and "*.*" list every name. fnmatch with "*.*" would demand a dot and miss "README", so
// both become the empty pattern.
bool MatchesAll(const std::string& pattern) { return pattern == "*" || pattern == "*.*"; }

// Zeroes the record first, so the reserved fields and cAlternateFileName stay empty. A name longer
// than 259 bytes is cut and still ends with a zero.
void Describe(const FindState& state, const dirent* entry, WIN32_FIND_DATAA* data) {
    *data = {};
    std::snprintf(data->cFileName, sizeof data->cFileName, "%s", entry->d_name);
    struct stat st;
    // The name is looked up relative to the listed directory's descriptor, not the current
    // directory. If it cannot be examined, for instance because it was removed after readdir, only
    // d_type gives the attributes, and the times and size stay zero.
    if (fstatat(dirfd(state.directory), entry->d_name, &st,
                state.follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
        data->dwFileAttributes =
            entry->d_type == DT_DIR ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
        return;
    }
    using platform_internal::FileTimeFromTimespec;
    DWORD attributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
    if ((st.st_mode & S_IWUSR) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
    // A writable regular file sets no bit and reports FILE_ATTRIBUTE_NORMAL; a read-only directory
    // gives 0x11.
    data->dwFileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
    // struct stat has no creation time, so the modification time is given for it too.
    data->ftCreationTime = FileTimeFromTimespec(st.st_mtim);
    data->ftLastAccessTime = FileTimeFromTimespec(st.st_atim);
    data->ftLastWriteTime = FileTimeFromTimespec(st.st_mtim);
    std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
    // Example: 5 GiB (0x140000000) gives high 1 and low 0x40000000.
    data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(size);
}

// Advances to the next matching entry; false at the end or on error (recorded).
bool NextEntry(FindState* state, WIN32_FIND_DATAA* data) {
    for (;;) {
        // readdir returns null both at the end and on error; only a cleared errno tells them
        // apart.
        errno = 0;
        dirent* entry = readdir(state->directory);
        if (entry == nullptr) {
            if (errno != 0) {
                SetErrorFromErrno(errno);
            } else {
                platform_internal::SetErrorWithErrno(ERROR_NO_MORE_FILES, 0);
            }
            return false;
        }
        // With flags 0, "*" also matches names that begin with a dot, "." and ".." included.
        if (state->pattern.empty() || fnmatch(state->pattern.c_str(), entry->d_name, 0) == 0) {
            Describe(*state, entry, data);
            return true;
        }
    }
}

// The first entry of a listing just opened; the state is freed when there is none.
HANDLE FindFirst(FindState* state, WIN32_FIND_DATAA* data) {
    if (!NextEntry(state, data)) {
        // Read before closedir, so the listing's own error is the one looked at. Running out here
        // means no name matched, which is reported as ERROR_FILE_NOT_FOUND.
        DWORD code = GetLastError();
        closedir(state->directory);
        delete state;
        if (code == ERROR_NO_MORE_FILES) {
            platform_internal::SetErrorWithErrno(ERROR_FILE_NOT_FOUND, ENOENT);
        }
        return INVALID_HANDLE_VALUE;
    }
    return state;
}

}  // namespace

HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data) {
    std::string text = pattern ? pattern : "";
    std::size_t cut = text.find_last_of("/\\");
    // A pattern directly below the root ("/x") keeps the root as its directory.
    std::string directory = cut == std::string::npos ? "."
                            : cut == 0               ? std::string(1, '/')
                                                     : text.substr(0, cut);
    std::string wildcard = cut == std::string::npos ? text : text.substr(cut + 1);
    if (wildcard.empty()) {
        SetErrorFromErrno(EINVAL);
        return INVALID_HANDLE_VALUE;
    }
    DIR* handle = opendir(directory.c_str());
    if (handle == nullptr) {
        SetErrorFromErrno(errno);
        return INVALID_HANDLE_VALUE;
    }
    return FindFirst(new FindState{handle, MatchesAll(wildcard) ? std::string() : wildcard, true},
                     data);
}

namespace platform_internal {

// On failure the descriptor is closed here. On success the DIR owns it and closedir closes it.
HANDLE FindFirstInDirectory(int fd, WIN32_FIND_DATAA* data) {
    DIR* handle = fdopendir(fd);
    if (handle == nullptr) {
        int error = errno;
        close(fd);
        SetErrorFromErrno(error);
        return INVALID_HANDLE_VALUE;
    }
    return FindFirst(new FindState{handle, std::string(), false}, data);
}

}  // namespace platform_internal

BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data) {
    if (find == nullptr || find == INVALID_HANDLE_VALUE) {
        SetErrorFromErrno(EBADF);
        return FALSE;
    }
    return NextEntry(static_cast<FindState*>(find), data) ? TRUE : FALSE;
}

BOOL FindClose(HANDLE find) {
    if (find == nullptr || find == INVALID_HANDLE_VALUE) {
        SetErrorFromErrno(EBADF);
        return FALSE;
    }
    auto* state = static_cast<FindState*>(find);
    closedir(state->directory);
    delete state;
    return TRUE;
}
