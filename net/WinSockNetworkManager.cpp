/*
 * Resolves, parses and converts addresses for the network manager through the platform lookup. The
 * local Parses helper runs one LookupAddresses of a given kind and succeeds only with at least one
 * result. Each method then uses the first result, or the first one that suits it. The SOCKS
 * methods build those protocols' binary address fields from raw address bytes, and ConnectDirect
 * hands each resolved stream address in turn to one WinSockNetworkConnection. The ToText methods
 * go the other way, from raw bytes to numeric text.
 */
#include "net/WinSockNetworkManager.h"

#include <cstring>
#include <memory>
#include <vector>

#include "net/WinSockNetworkConnection.h"
#include "platform/Sockets.h"

namespace {

using platform::LookupKind;
using platform::SocketAddress;

// These are the SOCKS5 address type bytes for IPv4, a host name and IPv6. Each is the first byte
// of the field SOCKS5Address builds.
constexpr unsigned char kSOCKS5IPv4 = 1;
constexpr unsigned char kSOCKS5Name = 3;
constexpr unsigned char kSOCKS5IPv6 = 4;
// The name's length is sent in one byte, so 255 is the largest length it can carry.
constexpr int kLongestSOCKS5Name = 255;
constexpr int kAddressTextSize = 65;
constexpr int kHostTextSize = 512;

// found is written only on success. A null text, a failed lookup and an empty result all return
// false, so callers may use found[0] after true.
bool Parses(const char* text, LookupKind kind, std::vector<SocketAddress>* found = nullptr) {
    std::vector<SocketAddress> addresses;
    if (text == nullptr || !platform::LookupAddresses(text, kind, &addresses)) return false;
    if (addresses.empty()) return false;
    if (found != nullptr) *found = addresses;
    return true;
}

}  // namespace

WinSockNetworkManager::WinSockNetworkManager(ZirkApplication* application)
    : NetworkManager(application) {}

bool WinSockNetworkManager::IsIPAddress(const char* text) {
    return Parses(text, LookupKind::kNumeric);
}

bool WinSockNetworkManager::IsIPv4Address(const char* text) {
    return Parses(text, LookupKind::kNumericIPv4);
}

bool WinSockNetworkManager::IsIPv6Address(const char* text) {
    return Parses(text, LookupKind::kNumericIPv6);
}

// Returns 1 with the first parsed address in the platform's numeric text form. Otherwise it
// returns 0, leaves address unchanged and sets no error.
int WinSockNetworkManager::NormalizeIPAddress(const char* text, String& address) {
    std::vector<SocketAddress> found;
    char buffer[kAddressTextSize];
    if (!Parses(text, LookupKind::kNumeric, &found) ||
        !platform::AddressText(found[0], buffer, sizeof buffer)) {
        return 0;
    }
    address.Assign(buffer, -1);
    return 1;
}

int WinSockNetworkManager::GetHostAddress(const char* name, String& address) {
    std::vector<SocketAddress> found;
    if (!Parses(name, LookupKind::kAny, &found)) {
        SetError(String("Error looking up '") + name + "'");
        return -1;
    }
    char buffer[kHostTextSize];
    // The first entry the platform can render as numeric host text wins; entries it cannot render
    // are skipped.
    for (const SocketAddress& entry : found) {
        if (platform::NumericHostText(entry, buffer, sizeof buffer)) {
            address.Assign(buffer, -1);
            return 1;
        }
    }
    SetError(String("Error looking up '") + name + "': No supported address families found");
    return -1;
}

int WinSockNetworkManager::SOCKS4Address(const char* host, String& address) {
    std::vector<SocketAddress> found;
    // Only a 4-byte address fits a SOCKS4 field, so the lookup asks for IPv4 stream addresses.
    // When none turns up, the result is 0 with no error text.
    if (!Parses(host, LookupKind::kIPv4Stream, &found)) return 0;
    unsigned char bytes[16];
    for (const SocketAddress& entry : found) {
        if (platform::AddressBytes(entry, bytes) == 4) {
            address.Assign(reinterpret_cast<const char*>(bytes), 4);
            return 1;
        }
    }
    return 0;
}

int WinSockNetworkManager::SOCKS5Address(const char* host, String& address) {
    if (host == nullptr) host = "";
    std::vector<SocketAddress> found;
    address.Reset();
    if (Parses(host, LookupKind::kNumeric, &found)) {
        unsigned char bytes[16];
        int count = platform::AddressBytes(found[0], bytes);
        if (count == 0) {
            SetError(String("SOCKS5: Unsupported address family ") + found[0].family);
            return 0;
        }
        address.Append(static_cast<char>(count == 4 ? kSOCKS5IPv4 : kSOCKS5IPv6));
        address.Append(reinterpret_cast<const char*>(bytes), count);
        return 1;
    }
    // Any other text is sent as a name for the proxy to resolve: type 3, one length byte, then the
    // name. For example, "abc" gives the bytes 3, 3, 'a', 'b', 'c'.
    int length = static_cast<int>(strlen(host));
    // A longer name does not fit the length byte; cutting it would name another host.
    if (length > kLongestSOCKS5Name) {
        SetError("SOCKS5: Host name must be 255 characters or less");
        return 0;
    }
    address.Append(static_cast<char>(kSOCKS5Name));
    address.Append(static_cast<char>(length));
    // A null or empty host gives just the two bytes 3 and 0.
    if (length > 0) address.Append(host, length);
    return 1;
}

NetworkConnection* WinSockNetworkManager::ConnectDirect(const char* host, int port, int timeout) {
    if (host == nullptr) host = "";
    if (port < 1 || port > 65535) {
        SetError(String("Invalid port ") + port);
        return nullptr;
    }
    std::vector<SocketAddress> found;
    if (!Parses(host, LookupKind::kStream, &found)) {
        SetError(String("Error looking up '") + host + "'");
        return nullptr;
    }
    // One connection object is used for every address, and Connect resets it each time. The
    // unique_ptr deletes it if every attempt fails, and release hands it to the caller on the
    // first success.
    std::unique_ptr<WinSockNetworkConnection> connection(
        new WinSockNetworkConnection(application_));
    for (const SocketAddress& entry : found) {
        if (connection->Connect(entry, port, timeout)) return connection.release();
    }
    SetError(String("Error connecting to ") + host + " on port " + port + ": " +
             connection->Error());
    return nullptr;
}

bool WinSockNetworkManager::IPv6AddressesEqual(const char* a, const char* b) {
    std::vector<SocketAddress> first;
    std::vector<SocketAddress> second;
    if (!Parses(a, LookupKind::kNumericIPv6, &first) ||
        !Parses(b, LookupKind::kNumericIPv6, &second)) {
        return false;
    }
    unsigned char bytes_a[16];
    unsigned char bytes_b[16];
    // Both sides must yield 16 raw bytes before the bytes are compared.
    return platform::AddressBytes(first[0], bytes_a) == 16 &&
           platform::AddressBytes(second[0], bytes_b) == 16 && memcmp(bytes_a, bytes_b, 16) == 0;
}

namespace {

// A null address, or bytes the platform cannot render into buffer, sets "Invalid IP address" and
// returns false.
bool AddressToText(NetworkManager* manager, int family, const unsigned char* address, char* buffer,
                   int size) {
    if (address == nullptr ||
        !platform::NumericHostText(platform::AddressFromBytes(family, address), buffer, size)) {
        manager->SetError("Invalid IP address");
        return false;
    }
    return true;
}

}  // namespace

bool WinSockNetworkManager::IPv4ToText(const unsigned char* address, char* buffer, int size) {
    return AddressToText(this, platform::kFamilyIPv4, address, buffer, size);
}

bool WinSockNetworkManager::IPv6ToText(const unsigned char* address, char* buffer, int size) {
    return AddressToText(this, platform::kFamilyIPv6, address, buffer, size);
}
