// Local datagram sockets bound to a file-system path: what the system log listens on. For
// tests and in-process receivers of the event-log records.
#pragma once

namespace platform {

// A datagram socket bound to path (removed first when a socket file is left there); -1 on
// failure. Close it with CloseSocket (Sockets.h).
int BindDatagramSocket(const char* path);

// Receives one datagram into buffer, waiting at most timeout_ms; its length, or -1 when none
// came in time or the receive failed. The datagram is cut to size bytes.
int ReceiveDatagram(int socket, char* buffer, int size, int timeout_ms);

}  // namespace platform
