// The calling thread's last error, as Windows error codes mapped from errno, and the system's
// message text for a code (the strerror text, or the dynamic loader's own text after a failed
// LoadLibraryA or GetProcAddress; never with a line end).
#pragma once

#include "platform/WinTypes.h"

DWORD GetLastError();
void SetLastError(DWORD code);

// Writes the message text of `message_id` into `buffer` (truncated to `size` - 1 bytes and
// NUL-terminated) and returns its length; returns 0 when the system has no text for the code.
// Only FORMAT_MESSAGE_FROM_SYSTEM is supported; `source`, `language_id` and `arguments` are
// ignored.
DWORD FormatMessageA(DWORD flags, const void* source, DWORD message_id, DWORD language_id,
                     char* buffer, DWORD size, void* arguments);
