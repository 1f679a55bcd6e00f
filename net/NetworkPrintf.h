// NetworkPrintf: formatted writes into a connection.
#pragma once

class NetworkConnection;

// Formats into an 8192-byte buffer and writes the text with the connection's Write; true when
// every formatted byte was written. A text that does not fit (with its NUL) is not written:
// the result is false with "Formatted text too long" in the connection's error.
bool NetworkPrintf(NetworkConnection* connection, int timeout, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
