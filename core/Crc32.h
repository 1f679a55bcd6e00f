// CRC-32/BZIP2: polynomial 0x04C11DB7, register starting at 0xFFFFFFFF, bits taken from the
// top without reflection, complemented at the end. Crc32Init, any number of Crc32Update
// calls and Crc32Final give the checksum; without Crc32Final the register is CRC-32/MPEG-2.
#pragma once

#include <cstddef>
#include <cstdint>

uint32_t Crc32Init();
uint32_t Crc32Update(uint32_t crc, const void* data, size_t length);
uint32_t Crc32Final(uint32_t crc);
