// The network client's connection as the core sees it: a byte sink with a
// time-out and an error text. The core holds connections through this interface
// only, so it does not depend on the network client itself.
#pragma once

class String;

class NetworkConnection {
 public:
  virtual ~NetworkConnection() = default;

  // Sends all |length| bytes, waiting for the peer to accept more for at most
  // |timeout| seconds (0: the application's time-out setting; 0 there: no
  // limit). Returns |length|, or -1 with the reason left in Error().
  virtual int Write(const char* data, int length, int timeout) = 0;

  // The last failure's text; empty when there was none.
  virtual String& Error() = 0;
};
