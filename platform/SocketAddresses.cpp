// Name lookup and address conversion over getaddrinfo, getnameinfo and inet_ntop.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>

#include "platform/SocketErrorState.h"
#include "platform/Sockets.h"

// These checks let family numbers pass unchanged between the header's constants and the system
// calls, and the storage check makes any address getaddrinfo returns fit in a SocketAddress.
static_assert(platform::kFamilyIPv4 == AF_INET, "IPv4 family number");
static_assert(platform::kFamilyIPv6 == AF_INET6, "IPv6 family number");
static_assert(sizeof(platform::SocketAddress::storage) >= sizeof(sockaddr_storage),
              "address storage");

namespace platform {

namespace {

// Every kind starts at AF_UNSPEC and only the IPv4 and IPv6 kinds narrow the family; the numeric
// kinds set AI_NUMERICHOST, so text that is not a numeric address fails instead of being resolved.
addrinfo HintsFor(LookupKind kind) {
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    switch (kind) {
        case LookupKind::kAny:
            break;
        case LookupKind::kStream:
            hints.ai_socktype = SOCK_STREAM;
            hints.ai_protocol = IPPROTO_TCP;
            break;
        case LookupKind::kIPv4Stream:
            hints.ai_family = AF_INET;
            hints.ai_socktype = SOCK_STREAM;
            hints.ai_protocol = IPPROTO_TCP;
            break;
        case LookupKind::kNumeric:
            hints.ai_flags = AI_NUMERICHOST;
            break;
        case LookupKind::kNumericIPv4:
            hints.ai_flags = AI_NUMERICHOST;
            hints.ai_family = AF_INET;
            break;
        case LookupKind::kNumericIPv6:
            hints.ai_flags = AI_NUMERICHOST;
            hints.ai_family = AF_INET6;
            break;
    }
    return hints;
}

// Null for any family but IPv4 and IPv6, which is what makes AddressText and AddressBytes fail for
// them.
const void* AddressPart(const SocketAddress& address) {
    if (address.family == AF_INET) {
        return &reinterpret_cast<const sockaddr_in*>(address.storage)->sin_addr;
    }
    if (address.family == AF_INET6) {
        return &reinterpret_cast<const sockaddr_in6*>(address.storage)->sin6_addr;
    }
    return nullptr;
}

}  // namespace

bool LookupAddresses(const char* host, LookupKind kind, std::vector<SocketAddress>* results) {
    addrinfo hints = HintsFor(kind);
    addrinfo* found = nullptr;
    // A null host is passed as an empty name, and no service is asked for, so each result carries
    // port 0 until SetAddressPort.
    int result = getaddrinfo(host != nullptr ? host : "", nullptr, &hints, &found);
    // Recorded before the check, so a successful lookup also clears the thread's last socket
    // error.
    platform_internal::SetSocketErrorFromResolver(result);
    if (result != 0) return false;
    // Results are appended and never cleared; the resolver's list is freed only after every entry
    // has been copied out.
    for (addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        SocketAddress address;
        address.family = entry->ai_family;
        size_t length = entry->ai_addrlen;
        if (length > sizeof address.storage) length = sizeof address.storage;
        memcpy(address.storage, entry->ai_addr, length);
        address.length = static_cast<int>(length);
        results->push_back(address);
    }
    freeaddrinfo(found);
    return true;
}

bool NumericHostText(const SocketAddress& address, char* buffer, int size) {
    if (buffer == nullptr || size <= 0) return false;
    int result = getnameinfo(reinterpret_cast<const sockaddr*>(address.storage),
                             static_cast<socklen_t>(address.length), buffer,
                             static_cast<socklen_t>(size), nullptr, 0, NI_NUMERICHOST);
    platform_internal::SetSocketErrorFromResolver(result);
    // On failure the buffer is left empty rather than holding whatever getnameinfo wrote.
    if (result != 0) buffer[0] = '\0';
    return result == 0;
}

bool AddressText(const SocketAddress& address, char* buffer, int size) {
    const void* part = AddressPart(address);
    if (part == nullptr || buffer == nullptr || size <= 0) return false;
    return inet_ntop(address.family, part, buffer, static_cast<socklen_t>(size)) != nullptr;
}

int AddressBytes(const SocketAddress& address, unsigned char bytes[16]) {
    const void* part = AddressPart(address);
    if (part == nullptr) return 0;
    // Only the two families AddressPart accepts reach here, so the count is 4 for IPv4 and 16 for
    // IPv6.
    int count = address.family == AF_INET ? 4 : 16;
    memcpy(bytes, part, count);
    return count;
}

SocketAddress AddressFromBytes(int family, const unsigned char* bytes) {
    SocketAddress address;
    address.family = family;
    // Storage starts zeroed, so the port is 0; any other family returns with only family set,
    // length 0 and storage all zero.
    if (family == AF_INET) {
        sockaddr_in* in = reinterpret_cast<sockaddr_in*>(address.storage);
        in->sin_family = AF_INET;
        memcpy(&in->sin_addr, bytes, 4);
        address.length = sizeof(sockaddr_in);
    } else if (family == AF_INET6) {
        sockaddr_in6* in6 = reinterpret_cast<sockaddr_in6*>(address.storage);
        in6->sin6_family = AF_INET6;
        memcpy(&in6->sin6_addr, bytes, 16);
        address.length = sizeof(sockaddr_in6);
    }
    return address;
}

void SetAddressPort(SocketAddress* address, int port) {
    // The port is cut to 16 bits and put in network order, so 70000 becomes 4464; an address of
    // another family is left unchanged.
    uint16_t value = htons(static_cast<uint16_t>(port));
    if (address->family == AF_INET) {
        reinterpret_cast<sockaddr_in*>(address->storage)->sin_port = value;
    } else if (address->family == AF_INET6) {
        reinterpret_cast<sockaddr_in6*>(address->storage)->sin6_port = value;
    }
}

}  // namespace platform
