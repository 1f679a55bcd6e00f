// SocketConnection: a NetworkConnection over a connected plain stream socket
// (no TLS). The socket is not owned. Writing into a socket whose peer has
// closed fails with the system's text; it never ends the process.
#pragma once

#include "core/NetworkConnection.h"
#include "core/String.h"

class ZirkApplication;

class SocketConnection : public NetworkConnection {
   public:
    // |application| gives the default time-out (SETTING_TIMEOUT); may be null.
    SocketConnection(ZirkApplication* application, int socket);

    // TLS is not offered here: fails with "TLS is not available on this
    // connection" and releases nothing (it has nothing to release the objects
    // with), so callers must pass null.
    bool StartSSL(const char* server_name, SSLCertificate* certificate, SSLPrivateKey* key,
                  int timeout, int flags) override;
    SSLCertificate* PeerCertificate() override;
    // Waits for data at most the time-out, then reads what is there. Failure
    // texts: "Read Error: " and the system's text, "Read Timeout".
    int Read(void* buffer, int size, int timeout) override;
    // Reads a byte at a time through Read, so nothing after the newline is taken.
    int ReadLine(String& line, int timeout, int chunk_size) override;
    // Failure texts: "Write Error: " and the system's text (a send or wait
    // failed), "Write Timeout" (no room within the time-out), "Write Error" (the
    // socket did not become writable).
    int Write(const char* data, int length, int timeout) override;

   private:
    // The wait in milliseconds for a time-out in seconds (-1: without limit).
    int TimeoutMilliseconds(int timeout);

    int socket_;
};
