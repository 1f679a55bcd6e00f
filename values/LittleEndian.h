// Little-endian stores and loads for the compiled-file formats, which keep
// every integer little-endian and unpadded whatever the host's byte order.
#pragma once

#include <cstdint>
#include <cstring>

// Lowest byte first: 0x1234 is stored as 0x34, then 0x12.
inline void PutUint16(uint8_t* at, uint16_t value) {
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

inline void PutUint32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(value >> (8 * i));
}

inline void PutUint64(uint8_t* at, uint64_t value) {
    for (int i = 0; i < 8; ++i) at[i] = uint8_t(value >> (8 * i));
}

// The bytes promote to int before shifting, so the second byte lands in bits 8 to 15.
inline uint16_t GetUint16(const uint8_t* at) { return uint16_t(at[0] | at[1] << 8); }

inline uint32_t GetUint32(const uint8_t* at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

inline uint64_t GetUint64(const uint8_t* at) {
    // The low half comes from the first four bytes.
    return uint64_t(GetUint32(at)) | uint64_t(GetUint32(at + 4)) << 32;
}

inline void PutDouble(uint8_t* at, double value) {
    uint64_t bits;
    // The double's bit pattern is copied into an integer rather than cast, then stored like any
    // 64-bit value.
    std::memcpy(&bits, &value, sizeof bits);
    PutUint64(at, bits);
}

inline double GetDouble(const uint8_t* at) {
    const uint64_t bits = GetUint64(at);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
