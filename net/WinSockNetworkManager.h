// WinSockNetworkManager: the platform half of NetworkManager over the system's sockets: name
// lookup, numeric address parsing and conversion, SOCKS address fields and direct TCP
// connections (WinSockNetworkConnection).
#pragma once

#include "net/NetworkManager.h"

class WinSockNetworkManager : public NetworkManager {
   public:
    explicit WinSockNetworkManager(ZirkApplication* application);

    // True when the text parses as a numeric address of any family.
    bool IsIPAddress(const char* text) override;
    bool IsIPv4Address(const char* text) override;
    bool IsIPv6Address(const char* text) override;
    int NormalizeIPAddress(const char* text, String& address) override;
    // Failure texts: "Error looking up '<name>'" and "Error looking up '<name>': No supported
    // address families found".
    int GetHostAddress(const char* name, String& address) override;
    int SOCKS4Address(const char* host, String& address) override;
    // Numeric IPv4 and IPv6 hosts give types 1 and 4, names type 3 (at most 255 bytes).
    int SOCKS5Address(const char* host, String& address) override;
    // Tries the host's addresses in order. Failure texts: "Error looking up '<host>'" and
    // "Error connecting to <host> on port <port>: " with the last attempt's error.
    NetworkConnection* ConnectDirect(const char* host, int port, int timeout) override;
    // The 16 address bytes compared; the scope is not.
    bool IPv6AddressesEqual(const char* a, const char* b) override;
    // Failure text: "Invalid IP address".
    bool IPv4ToText(const unsigned char* address, char* buffer, int size) override;
    bool IPv6ToText(const unsigned char* address, char* buffer, int size) override;
};
