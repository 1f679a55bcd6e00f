#include "platform/WinError.h"

#include <errno.h>
#include <string.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/ErrorState.h"
#include "platform/ThreadWord.h"

namespace {

// A thread's last error is one word: the code and its errno value inline (lowest bit set), or,
// where the error has a text of its own, a block allocated for it. An error whose block cannot be
// allocated is kept without its text.
constexpr std::uintptr_t kInline = 1;
constexpr size_t kMaxText = 511;

struct ErrorBlock {
    DWORD code;
    int error;
    char text[1];  // allocated to the text's length
};

struct ErrorState {
    DWORD code = 0;
    int error = 0;               // errno behind code, 0 when none
    const char* text = nullptr;  // own text, or nullptr
};

void ReleaseError(void* word) {
    if ((reinterpret_cast<std::uintptr_t>(word) & kInline) == 0) std::free(word);
}

ThreadWord g_last_error{ThreadWord::WithoutSlot::kShared, ReleaseError};

ErrorState LastError() {
    std::uintptr_t word = g_last_error.Get();
    ErrorState state;
    if (word == 0) return state;
    if ((word & kInline) != 0) {
        state.code = static_cast<DWORD>(word >> 32);
        state.error = static_cast<int>((word & 0xFFFFFFFFu) >> 1);
        return state;
    }
    const auto* block = reinterpret_cast<const ErrorBlock*>(word);
    state.code = block->code;
    state.error = block->error;
    state.text = block->text;
    return state;
}

void StoreError(std::uintptr_t word) {
    std::uintptr_t old = g_last_error.Get();
    const bool block = (word & kInline) == 0;
    if (block ? g_last_error.SetOwn(word) : g_last_error.Set(word)) {
        if (old != 0 && old != word) ReleaseError(reinterpret_cast<void*>(old));
    } else if (block) {
        // No slot of its own for this thread: the error goes to the shared word, without its
        // text, since the shared word never holds a block.
        std::uintptr_t plain =
            (static_cast<std::uintptr_t>(reinterpret_cast<const ErrorBlock*>(word)->code) << 32) |
            kInline;
        std::free(reinterpret_cast<void*>(word));
        g_last_error.Set(plain);
    }
}

void StoreInline(DWORD code, int error) {
    StoreError((static_cast<std::uintptr_t>(code) << 32) |
               (static_cast<std::uintptr_t>(static_cast<std::uint32_t>(error) & 0x7FFFFFFFu) << 1) |
               kInline);
}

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

void SetErrorWithErrno(DWORD code, int error) { StoreInline(code, error); }

void SetErrorWithText(DWORD code, const char* text) {
    size_t length = text != nullptr ? strnlen(text, kMaxText) : 0;
    if (length == 0) {
        StoreInline(code, 0);
        return;
    }
    auto* block = static_cast<ErrorBlock*>(std::malloc(sizeof(ErrorBlock) + length));
    if (block == nullptr) {
        StoreInline(code, 0);
        return;
    }
    block->code = code;
    block->error = 0;
    std::memcpy(block->text, text, length);
    block->text[length] = '\0';
    StoreError(reinterpret_cast<std::uintptr_t>(block));
}

}  // namespace platform_internal

DWORD GetLastError() { return LastError().code; }

void SetLastError(DWORD code) {
    int error = 0;
    for (const ErrnoCode& row : kErrnoCodes) {
        if (row.code == code) {
            error = row.error;
            break;
        }
    }
    StoreInline(code, error);
}

DWORD FormatMessageA(DWORD flags, const void*, DWORD message_id, DWORD, char* buffer, DWORD size,
                     void*) {
    if ((flags & FORMAT_MESSAGE_FROM_SYSTEM) == 0 || buffer == nullptr || size == 0) {
        platform_internal::SetErrorFromErrno(EINVAL);
        return 0;
    }
    char scratch[256];
    const char* text = nullptr;
    const ErrorState last = LastError();
    if (message_id == last.code && last.text != nullptr) {
        text = last.text;
    } else if (message_id == last.code && last.error != 0) {
        text = strerror_r(last.error, scratch, sizeof scratch);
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
