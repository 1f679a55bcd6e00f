/*
 * Parses dotted IPv4 text into four bytes and colon IPv6 text into eight 16-bit groups, then
 * writes either back in one canonical form. ParseIPv6 splits the text at its single "::" and
 * parses each side with ParseGroups, which hands a dotted last part to ParseIPv4.
 * NormalizeIPAddress tries IPv4 first, then IPv6. It compresses the longest zero run and writes
 * the last 32 bits of an IPv4-mapped address in dotted form.
 */
#include "tests/hostbinding/TestIpAddress.h"

#include <cstdio>
#include <vector>

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Empty parts are kept: "a::b" split on ':' gives "a", "", "b", and empty text gives one empty
// part.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(separator, start);
        parts.push_back(
            text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

// Hexadecimal groups of one side of "::"; the last may be a dotted IPv4 part (two groups).
bool ParseGroups(const std::string& text, bool last_side, std::vector<uint16_t>* groups) {
    // An empty side, such as the head of "::1", contributes no groups.
    if (text.empty()) return true;
    std::vector<std::string> parts = Split(text, ':');
    for (size_t i = 0; i < parts.size(); i++) {
        const std::string& part = parts[i];
        if (last_side && i + 1 == parts.size() && part.find('.') != std::string::npos) {
            std::array<uint8_t, 4> v4;
            if (!ParseIPv4(part, &v4)) return false;
            groups->push_back(static_cast<uint16_t>(v4[0] << 8 | v4[1]));
            groups->push_back(static_cast<uint16_t>(v4[2] << 8 | v4[3]));
            continue;
        }
        if (part.empty() || part.size() > 4) return false;
        unsigned value = 0;
        for (char c : part) {
            int digit = HexDigit(c);
            if (digit < 0) return false;
            value = value * 16 + static_cast<unsigned>(digit);
        }
        groups->push_back(static_cast<uint16_t>(value));
    }
    return true;
}

}  // namespace

bool ParseIPv4(const std::string& text, std::array<uint8_t, 4>* bytes) {
    std::vector<std::string> parts = Split(text, '.');
    if (parts.size() != 4) return false;
    for (size_t i = 0; i < 4; i++) {
        const std::string& part = parts[i];
        if (part.empty() || part.size() > 3) return false;
        unsigned value = 0;
        for (char c : part) {
            if (c < '0' || c > '9') return false;
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        if (value > 255) return false;
        (*bytes)[i] = static_cast<uint8_t>(value);
    }
    return true;
}

// Without "::" exactly 8 groups are needed. With it, at most 7 are allowed, because the gap stands
// for at least one zero group. For example, "1::2" gives head [1] and tail [2], which fill
// 1,0,0,0,0,0,0,2.
bool ParseIPv6(const std::string& text, std::array<uint16_t, 8>* groups) {
    size_t gap = text.find("::");
    std::vector<uint16_t> head, tail;
    if (gap == std::string::npos) {
        if (!ParseGroups(text, true, &head) || head.size() != 8) return false;
    } else {
        if (text.find("::", gap + 1) != std::string::npos) return false;
        if (!ParseGroups(text.substr(0, gap), false, &head)) return false;
        if (!ParseGroups(text.substr(gap + 2), true, &tail)) return false;
        if (head.size() + tail.size() > 7) return false;
    }
    groups->fill(0);
    for (size_t i = 0; i < head.size(); i++) (*groups)[i] = head[i];
    for (size_t i = 0; i < tail.size(); i++) (*groups)[8 - tail.size() + i] = tail[i];
    return true;
}

std::string NormalizeIPAddress(const std::string& text) {
    char part[48];
    std::array<uint8_t, 4> v4;
    if (ParseIPv4(text, &v4)) {
        std::snprintf(part, sizeof part, "%u.%u.%u.%u", v4[0], v4[1], v4[2], v4[3]);
        return part;
    }
    std::array<uint16_t, 8> g;
    if (!ParseIPv6(text, &g)) return std::string();
    // In a mapped address, groups 0 to 4 are zero and group 5 is ffff. Only the first six groups
    // are written in hex.
    bool mapped = g[0] == 0 && g[1] == 0 && g[2] == 0 && g[3] == 0 && g[4] == 0 && g[5] == 0xffff;
    int groups = mapped ? 6 : 8;
    // The longest run of two or more zero groups (the first of equal runs) becomes "::".
    int best = -1, best_length = 1;
    // Because best_length starts at 1, a lone zero is never compressed, and the strict comparison
    // keeps the first of equal runs. For 1:0:0:2:0:0:3:4, best is 1 with length 2, giving
    // "1::2:0:0:3:4".
    for (int i = 0; i < groups;) {
        int j = i;
        while (j < groups && g[static_cast<size_t>(j)] == 0) j++;
        if (j - i > best_length) {
            best = i;
            best_length = j - i;
        }
        i = j == i ? i + 1 : j;
    }
    std::string out;
    for (int i = 0; i < groups; i++) {
        if (i == best) {
            out += "::";
            i += best_length - 1;
            continue;
        }
        if (!out.empty() && out.back() != ':') out += ':';
        std::snprintf(part, sizeof part, "%x", g[static_cast<size_t>(i)]);
        out += part;
    }
    if (mapped) {
        if (!out.empty() && out.back() != ':') out += ':';
        std::snprintf(part, sizeof part, "%u.%u.%u.%u", g[6] >> 8, g[6] & 0xff, g[7] >> 8,
                      g[7] & 0xff);
        out += part;
    }
    return out;
}
