/*
 * Computes the checksum bit by bit, taking each byte's highest bit first, with no lookup table.
 */
#include "core/Crc32.h"

namespace {
constexpr uint32_t kPolynomial = 0x04C11DB7;
}

uint32_t Crc32Init() { return 0xFFFFFFFF; }

uint32_t Crc32Update(uint32_t crc, const void* data, size_t length) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < length; i++) {
        for (int bit = 7; bit >= 0; bit--) {
            uint32_t in = (bytes[i] >> bit) & 1u;
            uint32_t top = crc >> 31;
            // When the input bit differs from the register's top bit, the shifted register is
            // XORed with the polynomial. Otherwise it is only shifted.
            crc = (in != top) ? (crc << 1) ^ kPolynomial : crc << 1;
        }
    }
    return crc;
}

uint32_t Crc32Final(uint32_t crc) { return ~crc; }
