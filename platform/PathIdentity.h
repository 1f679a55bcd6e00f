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

// Like GetPathIdentity, for a name the program writes as its output: what OutputFile writes, a
// name through one of the process's descriptors leading to the descriptor it received at its
// start, and to nothing where that number was free then.
bool GetOutputIdentity(const char* path, PathIdentity* identity);

// Whether the output name `output` (GetOutputIdentity) leads to the regular file `input` names:
// only such a file is lost when the output replaces it. A device, FIFO, socket or terminal
// reached by both (/dev/null included and written) is never the same file.
bool IsOutputTheInput(const char* output, const char* input);
