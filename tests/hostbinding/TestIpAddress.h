// Reading and writing IP addresses for the test host's network functions: IPv4 in dotted
// decimal, IPv6 in the colon forms (with "::" and a trailing dotted IPv4 part), written back in
// the canonical text of RFC 5952.
#pragma once

#include <array>
#include <cstdint>
#include <string>

bool ParseIPv4(const std::string& text, std::array<uint8_t, 4>* bytes);
bool ParseIPv6(const std::string& text, std::array<uint16_t, 8>* groups);
// The canonical text of an address in either family; empty when it is neither.
std::string NormalizeIPAddress(const std::string& text);
