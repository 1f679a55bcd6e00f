// What a path names, without opening it: the identity of the file (device and
// file number), so that two paths can be recognised as one file, and whether
// it is a regular file (not a directory, device, pipe or socket).
#pragma once

#include <cstdint>

struct PathIdentity {
    uint64_t device;
    uint64_t file;
    bool regular;
};

// False when the path names nothing that can be examined.
bool GetPathIdentity(const char* path, PathIdentity* identity);

// Whether two paths name one file (device and file number); false when either names nothing that
// can be examined.
bool IsSameFile(const char* first, const char* second);
