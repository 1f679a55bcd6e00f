// TarEntry: the parsed header of the current entry of an archive.
#pragma once

#include <cstdint>
#include <string>

struct TarEntry {
    // Type codes.
    static constexpr int kFile = 0;
    static constexpr int kHardLink = 1;
    static constexpr int kSymbolicLink = 2;
    static constexpr int kDirectory = 3;
    static constexpr int kOther = 4;
    static constexpr int kEnd = 5;  // a zero block

    // The whole name: a GNU long name or pax path when one came before the header, else the
    // ustar prefix and the name field.
    std::string name;
    int32_t mode;
    int32_t uid;
    int32_t gid;
    uint32_t size;  // the low 32 bits of the size
    int32_t time;   // modification time
    int32_t type;
    std::string link;  // a GNU long link name or pax linkpath, else up to 99 bytes
    char user[32];     // up to 31 bytes
    char group[32];
    int32_t major;
    int32_t minor;
};
