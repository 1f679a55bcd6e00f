// Internal to the platform layer: records a failure of a POSIX call as the thread's last error.
#pragma once

#include "platform/WinTypes.h"

namespace platform_internal {

// Maps errno value `error` to its Windows code and records both; the message text is then the
// strerror text of `error`.
void SetErrorFromErrno(int error);

// Records `code` with the errno value whose text describes it.
void SetErrorWithErrno(DWORD code, int error);

// Records `code` with its own message text (dynamic loader messages).
void SetErrorWithText(DWORD code, const char* text);

}  // namespace platform_internal
