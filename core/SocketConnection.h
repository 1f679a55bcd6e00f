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

  // Failure texts: "Write Error: " and the system's text (a send or wait
  // failed), "Write Timeout" (no room within the time-out), "Write Error" (the
  // socket did not become writable).
  int Write(const char* data, int length, int timeout) override;
  String& Error() override;

 private:
  ZirkApplication* application_;
  int socket_;
  String error_;
};
