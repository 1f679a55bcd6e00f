// NetworkManager: connecting directly or through a SOCKS4 or SOCKS5 proxy.
#include <memory>

#include "net/NetworkManager.h"
#include "net/NetworkSettings.h"

namespace {

// kSOCKSConnect is used by both versions. The method, password-version and address-type codes are
// used only in the SOCKS5 handshake.
constexpr unsigned char kSOCKS4Version = 4;
constexpr unsigned char kSOCKS4Granted = 0x5A;
constexpr unsigned char kSOCKS5Version = 5;
constexpr unsigned char kSOCKSConnect = 1;
constexpr unsigned char kMethodNone = 0;
constexpr unsigned char kMethodPassword = 2;
constexpr unsigned char kPasswordVersion = 1;
constexpr unsigned char kAddressIPv4 = 1;
constexpr unsigned char kAddressName = 3;
constexpr unsigned char kAddressIPv6 = 4;
// A SOCKS5 login sends each credential's length in a single byte, so 255 is the longest length it
// can state.
constexpr int kLongestCredential = 255;

// This is exactly the range that the two bytes written by AppendPort can carry. A port of 0 is
// rejected too.
bool IsValidPort(int port) { return port >= 1 && port <= 65535; }

// Writes the port high byte first, as both protocols expect. For example, 1080 (0x0438) is sent as
// 0x04 then 0x38.
void AppendPort(String& packet, int port) {
    packet.Append(static_cast<char>((port >> 8) & 0xFF));
    packet.Append(static_cast<char>(port & 0xFF));
}

// Reads exactly |size| bytes. A reply may arrive in pieces (the stream keeps no record
// boundaries), so this reads on until it is complete; each read waits the whole time-out.
bool ReadExactly(NetworkConnection* connection, unsigned char* buffer, int size, int timeout) {
    int done = 0;
    while (done < size) {
        // A read may return fewer bytes than asked for. The next read continues at the offset
        // where this one stopped.
        int count = connection->Read(buffer + done, size - done, timeout);
        // A count of 0 means the stream was closed and gets its own message. A negative count
        // returns false without changing the connection's error here.
        if (count == 0) connection->SetError("Read Error: Connection closed by remote host");
        if (count <= 0) return false;
        done += count;
    }
    return true;
}

// A write that sends less than everything counts as failed.
bool WriteAll(NetworkConnection* connection, const String& packet, int timeout) {
    return connection->WriteString(packet, timeout) == packet.Length();
}

}  // namespace

// Without a proxy host, the destination is reached directly. Otherwise a connection to the proxy
// is opened, and the configured version's handshake turns it into a tunnel to host:port.
NetworkConnection* NetworkManager::Connect(const char* host, int port, int timeout) {
    String proxy_host;
    NetworkSettingText(application_, CONFIG_PROXY_HOST, proxy_host);
    if (proxy_host.Length() == 0) return ConnectDirect(host, port, timeout);
    // The port is checked before the proxy is contacted, so a bad port never opens a proxy
    // connection.
    if (!IsValidPort(port)) {
        SetError(String("Invalid port ") + port);
        return nullptr;
    }
    int proxy_port = NetworkSettingInteger(application_, CONFIG_PROXY_PORT);
    // The unique_ptr closes the proxy connection on every failure path below. Only a completed
    // handshake releases the connection to the caller, who then owns it.
    std::unique_ptr<NetworkConnection> proxy(ConnectDirect(proxy_host.Text(), proxy_port, timeout));
    if (proxy == nullptr) return nullptr;
    // Any version other than 4 or 5, including an unset 0, fails and discards the proxy
    // connection.
    int version = NetworkSettingInteger(application_, CONFIG_PROXY_SOCKS_VERSION);
    bool tunnelled = false;
    if (version == 4) {
        tunnelled = SOCKS4Connect(proxy.get(), host, port, timeout);
    } else if (version == 5) {
        tunnelled = SOCKS5Connect(proxy.get(), host, port, timeout);
    } else {
        SetError("Unsupported SOCKS version");
    }
    return tunnelled ? proxy.release() : nullptr;
}

// Sends a single CONNECT request and reads the proxy's fixed 8-byte reply. Only the first two
// bytes of that reply are checked.
bool NetworkManager::SOCKS4Connect(NetworkConnection* proxy, const char* host, int port,
                                   int timeout) {
    if (!IsValidPort(port)) {
        SetError(String("Invalid port ") + port);
        return false;
    }
    String address;
    if (!SOCKS4Address(host, address)) {
        SetError(String("SOCKS4: Error looking up '") + host + "'");
        return false;
    }
    String user;
    NetworkSettingText(application_, CONFIG_PROXY_USERNAME, user);
    // Request layout: version, command, the port in two bytes, the address from SOCKS4Address, the
    // user id, then a NUL. The NUL is sent even when the user id is empty.
    String request;
    request.Append(static_cast<char>(kSOCKS4Version));
    request.Append(static_cast<char>(kSOCKSConnect));
    AppendPort(request, port);
    request += address;
    request += user;
    request.Append('\0');
    if (!WriteAll(proxy, request, timeout)) {
        SetError(String("SOCKS4: Connect error: ") + proxy->Error());
        return false;
    }
    unsigned char reply[8];
    if (!ReadExactly(proxy, reply, sizeof reply, timeout)) {
        SetError(String("SOCKS4: Connect read error: ") + proxy->Error());
        return false;
    }
    // A SOCKS4 reply starts with 0, not with the request's version 4.
    if (reply[0] != 0) {
        SetError("SOCKS4: Unexpected version");
        return false;
    }
    // Any status other than granted is reported with its number. For example, a status byte of
    // 0x5B becomes "(91)" in the message.
    if (reply[1] != kSOCKS4Granted) {
        SetError(String("SOCKS4: Failed to connect to host (") + static_cast<int>(reply[1]) + ")");
        return false;
    }
    return true;
}

namespace {

// The reasons a SOCKS5 proxy gives for a refused CONNECT.
String SOCKS5StatusText(int status) {
    // Statuses 2 and 4 have their own text. Any other status, such as 5, becomes "SOCKS5: Failed
    // to connect to host (5)".
    if (status == 2) return String("SOCKS5: Connection not allowed by ruleset");
    if (status == 4) return String("SOCKS5: Host unreachable");
    return String("SOCKS5: Failed to connect to host (") + status + ")";
}

}  // namespace

// Runs three stages in order on one stream: the method greeting, an optional username/password
// login, then CONNECT. The bound address in the CONNECT reply is read off the stream so that the
// next byte read belongs to the tunnel.
bool NetworkManager::SOCKS5Connect(NetworkConnection* proxy, const char* host, int port,
                                   int timeout) {
    if (!IsValidPort(port)) {
        SetError(String("Invalid port ") + port);
        return false;
    }
    String user;
    String password;
    NetworkSettingText(application_, CONFIG_PROXY_USERNAME, user);
    NetworkSettingText(application_, CONFIG_PROXY_PASSWORD, password);
    // The lengths are checked before anything is sent, because the login packet stores each length
    // in one byte.
    if (user.Length() > kLongestCredential || password.Length() > kLongestCredential) {
        SetError("SOCKS5: Username / password must be 255 characters or less");
        return false;
    }
    String address;
    // The address is prepared before the greeting, so a host that cannot be encoded fails before
    // any byte reaches the proxy.
    if (!SOCKS5Address(host, address)) return false;

    String greeting;
    greeting.Append(static_cast<char>(kSOCKS5Version));
    // The password method is offered only when both credentials are set. With both, the greeting
    // is 05 02 00 02; otherwise it is 05 01 00.
    if (user.Length() > 0 && password.Length() > 0) {
        greeting.Append('\x02');
        greeting.Append(static_cast<char>(kMethodNone));
        greeting.Append(static_cast<char>(kMethodPassword));
    } else {
        greeting.Append('\x01');
        greeting.Append(static_cast<char>(kMethodNone));
    }
    if (!WriteAll(proxy, greeting, timeout)) {
        SetError(String("SOCKS5: Greeting write error: ") + proxy->Error());
        return false;
    }
    // This buffer is reused for the two-byte greeting reply, the two-byte login reply and the
    // four-byte CONNECT reply header.
    unsigned char reply[4];
    if (!ReadExactly(proxy, reply, 2, timeout)) {
        SetError(String("SOCKS5: Greeting read error: ") + proxy->Error());
        return false;
    }
    if (reply[0] != kSOCKS5Version) {
        SetError("SOCKS5: Unexpected version");
        return false;
    }
    // The method the proxy chose decides whether the login stage runs. No authentication goes
    // straight to the request.
    if (reply[1] == kMethodPassword) {
        String login;
        // Login packet: version 1, user length, user, password length, password.
        login.Append(static_cast<char>(kPasswordVersion));
        login.Append(static_cast<char>(user.Length()));
        login += user;
        login.Append(static_cast<char>(password.Length()));
        login += password;
        if (!WriteAll(proxy, login, timeout)) {
            SetError(String("SOCKS5: Client authentication write error: ") + proxy->Error());
            return false;
        }
        if (!ReadExactly(proxy, reply, 2, timeout)) {
            SetError(String("SOCKS5: Client authentication read error: ") + proxy->Error());
            return false;
        }
        if (reply[0] != kPasswordVersion) {
            SetError("SOCKS5: Unexpected version");
            return false;
        }
        if (reply[1] != 0) {
            SetError("SOCKS5: Authentication failed");
            return false;
        }
    } else if (reply[1] != kMethodNone) {
        SetError("SOCKS5: No acceptable authentication methods");
        return false;
    }

    // CONNECT request: version, command, a reserved 0, the address as SOCKS5Address prepared it,
    // then the port.
    String request;
    request.Append(static_cast<char>(kSOCKS5Version));
    request.Append(static_cast<char>(kSOCKSConnect));
    request.Append('\0');
    request += address;
    AppendPort(request, port);
    if (!WriteAll(proxy, request, timeout)) {
        SetError(String("SOCKS5: Client connection request error: ") + proxy->Error());
        return false;
    }
    // The reply header holds the version, the status, a reserved byte, and the type of the bound
    // address that follows.
    if (!ReadExactly(proxy, reply, 4, timeout)) {
        SetError(String("SOCKS5: Client connection response error: ") + proxy->Error());
        return false;
    }
    if (reply[0] != kSOCKS5Version) {
        SetError("SOCKS5: Unexpected version");
        return false;
    }
    if (reply[1] != 0) {
        SetError(SOCKS5StatusText(reply[1]));
        return false;
    }
    if (reply[2] != 0) {
        SetError("SOCKS5: Unexpected response packet");
        return false;
    }
    // The bound address is read and dropped: 4 or 16 bytes, or a name after its length byte
    // (RFC 1928 section 6), then the port.
    unsigned char bound[255 + 2];
    // Type 1 is 4 bytes and type 4 is 16 bytes. For a name, the length byte comes next on the
    // stream. Any other type stays at -1 and fails below.
    int bound_size = reply[3] == kAddressIPv4 ? 4 : reply[3] == kAddressIPv6 ? 16 : -1;
    if (reply[3] == kAddressName) {
        if (!ReadExactly(proxy, bound, 1, timeout)) {
            SetError("SOCKS5: Client connection response error");
            return false;
        }
        // A name can be up to 255 bytes long, so the 257-byte bound buffer holds it plus the two
        // port bytes.
        bound_size = bound[0];
    }
    if (bound_size < 0) {
        SetError("SOCKS5: Unexpected address type");
        return false;
    }
    // The address and the port are read together. An IPv4 reply needs 4 + 2 = 6 bytes, and an IPv6
    // reply needs 18.
    if (!ReadExactly(proxy, bound, bound_size + 2, timeout)) {
        SetError("SOCKS5: Client connection response error");
        return false;
    }
    return true;
}
