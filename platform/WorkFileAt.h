// Work files for replacing a file whole: the new bytes are written into a work file beside the
// file, which is then renamed over it (or copied into it), so that the name never shows a part
// of the new bytes and a failure leaves the old file as it was.
//
// A work file for `name` is a hidden file in the same directory, named WorkFilePrefix(name)
// followed by 16 hexadecimal digits drawn at random. It is made exclusively (never through a
// link, never over an existing name) and has its mode and an exclusive lock (an
// open-file-description lock on its first byte, held by the handle that made it) before any
// byte is written, and gets its name only then: made unnamed where the system can (O_TMPFILE and
// /proc), else under a name of its own that no sweep takes for a work file, renamed without
// replacing anything once locked. The lock goes with the last descriptor of that handle. A work
// file that no handle locks is a leftover of a save that ended on the way (its process killed):
// the next work file made for the same name removes it, and never one that a save has made and
// not yet locked.
#pragma once

#include <string>

#include "platform/WinTypes.h"

// The start of every work file's name for `name` (its last component): "." + name + ".zksave~"
// for a name of up to 200 bytes, else "." + 16 hexadecimal digits of a hash of the name +
// ".zksave~". A work file's name is at most 227 bytes long, so it fits wherever the name does.
std::string WorkFilePrefix(const char* name);

// Removes the leftover work files for `name` in `directory`: each entry whose name is the prefix
// and 16 hexadecimal digits, a regular file of this process's user that no handle locks, and
// that the entry still names once its lock is taken. Reads the directory's entries once.
void RemoveLeftoverWorkFilesAt(int directory, const char* name);

// Removes the leftovers (RemoveLeftoverWorkFilesAt) and makes a new work file for `name` in
// `directory`, opened with `access` (GENERIC_READ, GENERIC_WRITE) and locked; `*made` receives
// its name. Its mode:
// - 0600 with `owner_only`;
// - else the permission bits of `name` when that is a regular file (not a link) with the owner
//   and group the work file has, so that a rename keeps what the file was;
// - else the usual mode of a new file (0666 less the umask) when nothing is named `name`, or a
//   symbolic link that leads nowhere;
// - else 0600 (a link, a file of another owner or group, anything else): the bytes then go into
//   the file in place, and the work file shows them to nobody else meanwhile.
// INVALID_HANDLE_VALUE with the last error set when no file can be made there.
HANDLE CreateWorkFileAt(int directory, const char* name, DWORD access, bool owner_only,
                        std::string* made);
