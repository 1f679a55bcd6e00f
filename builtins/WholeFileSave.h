// Writing a whole file of the program's storage that a script names, so that a failed write
// (a full disk, a file-size limit) neither cuts nor corrupts the file that was there, nor leaves a
// part of the new one under the name. Compiled into each builtin library that writes such files.
#pragma once

#include <cstdint>

#include "hostbinding/HostInterface.h"

// Tells of a failure: the library's message ("Unable to create output file:" or "Unable to
// write output file:") and the file whose error text goes with it (null: the program's last
// file error).
using WholeFileReport = void (*)(zkProgram program, zkVariable result, const char* message,
                                 zkFile file);

// Writes the bytes as the file `path` (`length` bytes) of `location`:
// - a new name: a new file of the host's usual mode, made beside and renamed into place;
// - an existing file: a copy of it (its mode with it), overwritten with the bytes and renamed
//   over it.
// A file of another owner or group, a file that cannot be copied, and a name that is a symbolic
// link (its target is written) take the bytes in place instead, once the bytes were written
// whole into a file beside it: a write that fails there leaves the file as it was. Where nothing
// can be made beside the file (a read-only directory, a name too long for a suffix) the bytes go
// in place at once; a write that fails there leaves no file under a name that was free, and an
// empty file rather than a part of the new one.
// A file that exists must be one the program may write. False on failure, after `report` (when
// not null) was told why.
bool SaveWholeFile(zkProgram program, int location, const char* path, int length,
                   const unsigned char* bytes, int32_t size, WholeFileReport report,
                   zkVariable result);
