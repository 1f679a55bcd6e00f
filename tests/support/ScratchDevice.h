// Devices for tests, made with mknod in a scratch directory: tests never open the machine's own
// /dev entries. Making one needs the privilege to (root, outside a user namespace); a test skips
// its device case where MakeScratchDevice gives false.
#pragma once

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <string>

// The memory devices' numbers: reading nothing, writing into nothing; and full, whose every
// write fails with ENOSPC.
enum class ScratchDevice : unsigned { kNull = 3, kFull = 7 };

inline bool MakeScratchDevice(const std::string& path, ScratchDevice device) {
    return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, static_cast<unsigned>(device))) == 0;
}
