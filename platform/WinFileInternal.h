// Internal to the platform layer: what the path forms of the file calls (platform/WinFile.h)
// share with their forms on directory descriptors (platform/WinFileAt.h).
#pragma once

#include <sys/types.h>

#include "platform/WinTypes.h"

namespace platform_internal {

// The open(2) flags of a CreateFileA access and disposition (close-on-exec included); false
// with ERROR_INVALID_PARAMETER for a disposition that cannot be mapped.
bool OpenFlagsOf(DWORD access, DWORD disposition, int* flags);

// openat(2) of `name` below `directory` that refuses a symbolic link in any component
// (ELOOP). Where openat2 is missing or filtered, the components are opened one at a time, each
// without following a link, so the guarantee holds there too.
int OpenWithoutLinksAt(int directory, const char* name, int flags, mode_t permissions);

// CopyFileA between two (directory, name) places; with `follow` false neither name may be a
// symbolic link. Only a regular file is copied, onto a regular file or a new one.
BOOL CopyFileBetween(int from_directory, const char* from, int to_directory, const char* to,
                     BOOL fail_if_exists, bool follow);
// MoveFileExA between two (directory, name) places.
BOOL MoveFileBetween(int from_directory, const char* from, int to_directory, const char* to,
                     DWORD flags, bool follow);

// FindFirstFileA over the open directory `fd` (taken over; closed by FindClose or on failure),
// every name matching; entries are described without following a link.
HANDLE FindFirstInDirectory(int fd, WIN32_FIND_DATAA* data);

}  // namespace platform_internal
