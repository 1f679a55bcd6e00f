/*
 * Formats a printf-style text into a fixed stack buffer and sends it with a single Write on the
 * connection.
 */
#include "net/NetworkPrintf.h"

#include <cstdarg>
#include <cstdio>

#include "core/NetworkConnection.h"

namespace {

constexpr int kBufferSize = 8192;

}  // namespace

bool NetworkPrintf(NetworkConnection* connection, int timeout, const char* format, ...) {
    char buffer[kBufferSize];
    va_list arguments;
    va_start(arguments, format);
    int length = std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    // vsnprintf returns the full length it needed, so 8192 or more means the text was cut short.
    if (length < 0 || length >= kBufferSize) {
        connection->SetError("Formatted text too long");
        return false;
    }
    return connection->Write(buffer, length, timeout) == length;
}
