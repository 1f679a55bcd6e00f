// Writing an encoded image into a file of the program's storage. The bytes replace a file by a
// rename where they can, so that a failed write leaves the old file whole, and are written into
// the file in place where a rename cannot be made or would lose what the file is.
#pragma once

#include <cstdint>

#include "hostbinding/HostInterface.h"

// Writes the bytes as the file `path` (`length` bytes) of `location`:
// - a new name: a new file of the host's usual mode, made beside and renamed into place;
// - an existing file: a copy of it (its mode with it), overwritten with the bytes and renamed
//   over it. A file of another owner or group, a name that is a symbolic link (its target is
//   written), and a directory where nothing can be made beside the file (read-only, or a name
//   too long for a suffix) take the bytes in place instead.
// A file that exists must be one the program may write. False with -1 and the text
// ("Unable to create output file: <host text>" or "Unable to write output file: <host text>")
// on failure.
bool GdSaveFile(zkProgram program, zkVariable result, int location, const char* path, int length,
                const unsigned char* bytes, int32_t size);
