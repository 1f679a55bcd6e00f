// Stand-ins for the sockets-layer calls the core makes: the host-name query and
// sending on a connected stream socket. Sockets are plain descriptors.
#pragma once

namespace platform {

// Copies the host name into |buffer| (always NUL-terminated within |size|).
// Returns false, leaving the buffer empty, when the name cannot be had.
bool GetHostName(char* buffer, int size);

enum class SendResult {
  kSent,         // every byte was accepted
  kTimedOut,     // the socket did not accept more within the time-out
  kNotWritable,  // the wait ended with an error or hang-up, not with room
  kFailed,       // a send or wait call failed; the system text was stored
};

// Sends all |length| bytes, waiting for room at most |timeout_ms| each time
// (-1: without limit). A peer that has closed gives kFailed with the system's
// text; it never raises a signal. On kFailed the text goes to |error_text|
// (NUL-terminated within |error_size|, no line end).
SendResult SendAll(int socket, const char* data, int length, int timeout_ms, char* error_text,
                   int error_size);

// Receives up to |size| bytes, waiting for at least one. Returns the count, 0
// when the peer has closed, -1 on failure.
int ReceiveSome(int socket, char* buffer, int size);

// A connected pair of local stream sockets, for tests and in-process peers.
bool SocketPair(int sockets[2]);
void CloseSocket(int socket);

}  // namespace platform
