#include "platform/WinError.h"

#include <errno.h>
#include <string.h>

#include <cstdio>

#include "platform/ErrorState.h"

namespace {

struct ErrorState {
    DWORD code = 0;
    int error = 0;        // errno behind code, 0 when none
    char text[512] = {};  // own text, used when not empty
};

thread_local ErrorState g_last_error;

struct ErrnoCode {
    int error;
    DWORD code;
};

// errno values with a Windows counterpart. The first row of a code gives the text when a code is
// formatted that is not the thread's last error.
constexpr ErrnoCode kErrnoCodes[] = {
    {0, ERROR_SUCCESS},
    {ENOENT, ERROR_FILE_NOT_FOUND},
    {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
    {EACCES, ERROR_ACCESS_DENIED},
    {EPERM, ERROR_ACCESS_DENIED},
    {EISDIR, ERROR_ACCESS_DENIED},
    {EBADF, ERROR_INVALID_HANDLE},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {EXDEV, ERROR_NOT_SAME_DEVICE},
    {EROFS, ERROR_WRITE_PROTECT},
    {EAGAIN, ERROR_LOCK_VIOLATION},
    {EOPNOTSUPP, ERROR_NOT_SUPPORTED},
    {ENOSYS, ERROR_NOT_SUPPORTED},
    {EEXIST, ERROR_FILE_EXISTS},
    {EINVAL, ERROR_INVALID_PARAMETER},
    {ESRCH, ERROR_INVALID_PARAMETER},
    {ENOSPC, ERROR_DISK_FULL},
    {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
    {EBUSY, ERROR_BUSY},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {EFBIG, ERROR_FILE_TOO_LARGE},
    {EIO, ERROR_IO_DEVICE},
    {ELOOP, ERROR_CANT_RESOLVE_FILENAME},
};

struct CodeText {
    DWORD code;
    const char* text;
};

// Codes that no errno value stands for.
constexpr CodeText kOwnTexts[] = {
    {ERROR_NO_MORE_FILES, "There are no more files"},
    {ERROR_ALREADY_EXISTS, "File exists"},
    {ERROR_MOD_NOT_FOUND, "The specified module could not be found"},
    {ERROR_PROC_NOT_FOUND, "The specified procedure could not be found"},
};

DWORD CodeForErrno(int error) {
    for (const ErrnoCode& row : kErrnoCodes) {
        if (row.error == error) return row.code;
    }
    return ERROR_CUSTOM_ERRNO_BIT | static_cast<DWORD>(error);
}

// The text for `code` when it is not the thread's last error; nullptr when there is none.
const char* TextForCode(DWORD code, char* scratch, size_t size) {
    if ((code & ERROR_CUSTOM_ERRNO_BIT) != 0) {
        return strerror_r(static_cast<int>(code & 0xFFFF), scratch, size);
    }
    for (const ErrnoCode& row : kErrnoCodes) {
        if (row.code == code) return strerror_r(row.error, scratch, size);
    }
    for (const CodeText& row : kOwnTexts) {
        if (row.code == code) return row.text;
    }
    return nullptr;
}

}  // namespace

namespace platform_internal {

void SetErrorFromErrno(int error) { SetErrorWithErrno(CodeForErrno(error), error); }

void SetErrorWithErrno(DWORD code, int error) {
    g_last_error.code = code;
    g_last_error.error = error;
    g_last_error.text[0] = '\0';
}

void SetErrorWithText(DWORD code, const char* text) {
    g_last_error.code = code;
    g_last_error.error = 0;
    std::snprintf(g_last_error.text, sizeof g_last_error.text, "%s", text ? text : "");
}

}  // namespace platform_internal

DWORD GetLastError() { return g_last_error.code; }

void SetLastError(DWORD code) {
    g_last_error.code = code;
    g_last_error.error = 0;
    g_last_error.text[0] = '\0';
    for (const ErrnoCode& row : kErrnoCodes) {
        if (row.code == code) {
            g_last_error.error = row.error;
            break;
        }
    }
}

DWORD FormatMessageA(DWORD flags, const void*, DWORD message_id, DWORD, char* buffer, DWORD size,
                     void*) {
    if ((flags & FORMAT_MESSAGE_FROM_SYSTEM) == 0 || buffer == nullptr || size == 0) {
        platform_internal::SetErrorFromErrno(EINVAL);
        return 0;
    }
    char scratch[256];
    const char* text = nullptr;
    if (message_id == g_last_error.code && g_last_error.text[0] != '\0') {
        text = g_last_error.text;
    } else if (message_id == g_last_error.code && g_last_error.error != 0) {
        text = strerror_r(g_last_error.error, scratch, sizeof scratch);
    } else {
        text = TextForCode(message_id, scratch, sizeof scratch);
    }
    if (text == nullptr) {
        buffer[0] = '\0';
        return 0;
    }
    int written = std::snprintf(buffer, size, "%s", text);
    DWORD length = static_cast<DWORD>(written);
    return length < size ? length : size - 1;
}
