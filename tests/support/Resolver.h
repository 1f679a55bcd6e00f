// What the system's resolver makes of a name, for tests that take their expected addresses from
// it at run time: whether the hosts file names ::1 "localhost" as well as 127.0.0.1, and which
// comes first, differs between machines.
#pragma once

#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <string>
#include <vector>

// The numeric addresses `name` resolves to for a TCP connection, in the resolver's order, each
// once; `family` AF_INET or AF_INET6 keeps to one family. Empty when the name is not found.
inline std::vector<std::string> ResolvedAddresses(const std::string& name, int family = AF_UNSPEC) {
    std::vector<std::string> addresses;
    struct addrinfo hints = {};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo* found = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0) return addresses;
    for (struct addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        char text[NI_MAXHOST];
        if (getnameinfo(entry->ai_addr, entry->ai_addrlen, text, sizeof text, nullptr, 0,
                        NI_NUMERICHOST) != 0) {
            continue;
        }
        if (std::find(addresses.begin(), addresses.end(), text) == addresses.end()) {
            addresses.push_back(text);
        }
    }
    freeaddrinfo(found);
    return addresses;
}
