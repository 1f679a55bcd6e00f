/*
 * Formats the calling thread's last system error as readable text in a buffer the caller supplies.
 */
#include "tools/PlatformText.h"

#include <cstdio>

#include "platform/WinError.h"

const char* LastSystemErrorText(char* buffer, std::size_t size) {
    DWORD code = GetLastError();
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, 0, buffer, static_cast<DWORD>(size), nullptr);
    // A zero length means the system wrote no message, so the numeric code is printed instead.
    if (length == 0) std::snprintf(buffer, size, "Unknown error %d", static_cast<int>(code));
    return buffer;
}
