// Little-endian encoding of the fixed-size fields of the assembler's compiled-file sections:
// appended to a byte buffer when writing, taken from a byte buffer when reading.
#pragma once

#include <cstdint>
#include <string>

inline void PutU8(std::string& out, uint32_t value) { out.push_back(static_cast<char>(value)); }

inline void PutU16(std::string& out, uint32_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

inline void PutU32(std::string& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

inline uint32_t GetU16(const unsigned char* bytes) {
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8);
}

inline uint32_t GetU32(const unsigned char* bytes) {
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}
