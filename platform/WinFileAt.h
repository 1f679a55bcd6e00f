// File services in the shape of the Windows calls, on a name inside an open directory (the
// place a walk below a trusted directory ends at, platform/PathBeneath.h). None follows a
// symbolic link in the last place: a link swapped in there is acted on as the link (deleted,
// moved, examined) or refused (ERROR_CANT_RESOLVE_FILENAME), never passed through. Opens never
// block: a FIFO, socket or device is opened without waiting for a peer. Failures leave the error
// in GetLastError, as the calls of platform/WinFile.h do.
#pragma once

#include <cstdint>

#include "platform/WinTypes.h"

class BeneathRoot;

// Opens or creates `name` in `directory` (dispositions, access and `security` as CreateFileA).
HANDLE CreateFileAt(int directory, const char* name, DWORD access, SECURITY_ATTRIBUTES* security,
                    DWORD disposition);
// Opens the existing file `below` (components joined by '/') from `root` again, refusing a
// symbolic link in any place.
HANDLE ReopenFileBeneath(const BeneathRoot& root, const char* below, DWORD access);

BOOL DeleteFileAt(int directory, const char* name);
BOOL RemoveDirectoryAt(int directory, const char* name);
BOOL CreateDirectoryAt(int directory, const char* name);
// Makes `name` a symbolic link whose text is `target`; an existing name is never replaced.
BOOL CreateSymbolicLinkAt(int directory, const char* name, const char* target);
// CopyFileA from descriptor to descriptor: the source must be a regular file, an existing
// target must be one too; contents and last-write time are copied, a new target gets the
// source's permission bits. The bytes go into the target in place (CopyIntoFile): copies into
// one file take turns under its lock (failing with "Timed out waiting for a lock" after
// kLockLimitSeconds), and an existing target keeps its bytes until the whole new length is
// known to fit: a full disk or a file-size limit leaves it as it was.
BOOL CopyFileAt(int from_directory, const char* from, int to_directory, const char* to);
// MoveFileExA on two places; a move across file systems, or onto a target that is a mount point
// (a bind-mounted file), copies and then deletes where MOVEFILE_COPY_ALLOWED is given, a link
// moving as the link it is.
BOOL MoveFileAt(int from_directory, const char* from, int to_directory, const char* to,
                DWORD flags);
// The attributes of the name itself, as GetFileAttributesA gives them (FILE_ATTRIBUTE_DEVICE for
// a device, FIFO or socket): a symbolic link reports FILE_ATTRIBUTE_REPARSE_POINT and nothing of
// what it names.
DWORD GetFileAttributesAt(int directory, const char* name);
// SetFileAttributesA on the name itself; a symbolic link is refused.
BOOL SetFileAttributesAt(int directory, const char* name, DWORD attributes);
// The size of a regular file or directory. A FIFO, socket or device fails with the text "The
// specified path names a FIFO, socket or device" without being opened.
BOOL GetFileSizeAt(int directory, const char* name, LARGE_INTEGER* size);
// GetFileSizeAt for a path taken as it stands (its links followed).
BOOL GetFileSizeByName(const char* name, LARGE_INTEGER* size);
// The device and file number of the name itself, and whether it is a directory.
BOOL GetFileIdentityAt(int directory, const char* name, std::uint64_t* device, std::uint64_t* file,
                       bool* is_directory);
// Lists the directory `name` of `directory` as FindFirstFileA does with the pattern "*.*";
// entries are described as themselves (a link entry is not followed).
HANDLE FindFirstFileAt(int directory, const char* name, WIN32_FIND_DATAA* data);
