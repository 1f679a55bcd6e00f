// File services in the shape of the Windows calls the core makes, implemented over POSIX.
// Every descriptor is opened close-on-exec (Windows handles are not inherited either), reads and
// writes go on over short transfers and interruptions, byte-range locks are open-file-description
// locks (owned by the handle, as on Windows), and a move without MOVEFILE_REPLACE_EXISTING never
// replaces an existing target. Share modes are accepted and ignored. Failures return the Windows
// failure value and leave the error in GetLastError; as on Windows, a call that succeeds leaves
// the last error alone unless it says otherwise.
#pragma once

#include "platform/WinTypes.h"

// Opens or creates `name`. New files get mode 0666 (less the umask), or 0600 when `security` is
// OwnerOnlySecurity(); other `security` values and `template_file` are ignored, and of `flags`
// only FILE_FLAG_NO_SYMBOLIC_LINKS counts (a name through a link fails with
// ERROR_CANT_RESOLVE_FILENAME).
// TRUNCATE_EXISTING needs GENERIC_WRITE.
HANDLE CreateFileA(const char* name, DWORD access, DWORD share_mode, SECURITY_ATTRIBUTES* security,
                   DWORD disposition, DWORD flags, HANDLE template_file);
BOOL CloseHandle(HANDLE handle);

// Security attributes that give a file created with them to its owner alone, as a descriptor
// granting only the creator access would on Windows. Files in a shared temporary directory need
// it: there, unlike in a Windows user's own temporary directory, other users could read them.
SECURITY_ATTRIBUTES* OwnerOnlySecurity();

// The process's standard streams; handles of the descriptors 0, 1 and 2, never closed by the
// callers.
constexpr DWORD STD_INPUT_HANDLE = static_cast<DWORD>(-10);
constexpr DWORD STD_OUTPUT_HANDLE = static_cast<DWORD>(-11);
constexpr DWORD STD_ERROR_HANDLE = static_cast<DWORD>(-12);
HANDLE GetStdHandle(DWORD which);

// Reads until `count` bytes are read or the end of the file is reached. With `overlapped` the
// read starts at its Offset and OffsetHigh and leaves the file position alone, so several threads
// may read one handle at once (the file must be one that can be positioned).
BOOL ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* read, OVERLAPPED* overlapped);
// Writes all `count` bytes unless an error occurs; `*written` tells how many were written.
BOOL WriteFile(HANDLE file, const void* data, DWORD count, DWORD* written, OVERLAPPED* overlapped);

// Returns the low 32 bits of the new position; INVALID_SET_FILE_POINTER is also a valid low part,
// so a caller tells failure by GetLastError() != NO_ERROR (every successful call sets NO_ERROR).
DWORD SetFilePointer(HANDLE file, LONG distance_low, LONG* distance_high, DWORD method);
// Same convention as SetFilePointer with INVALID_FILE_SIZE.
DWORD GetFileSize(HANDLE file, DWORD* size_high);
BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size);
// Volume serial number and file index identify the file (device and inode). Linux keeps no
// creation time: it is reported as the last-write time.
BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* info);
// The file's owner and group (user and group IDs); Windows keeps these in its security
// descriptor instead.
BOOL GetFileOwner(HANDLE file, DWORD* owner, DWORD* group);

// Locks a byte range. Waits until granted unless LOCKFILE_FAIL_IMMEDIATELY is set, which fails
// with ERROR_LOCK_VIOLATION when another handle holds a conflicting lock. A range of length 0
// locks nothing; a range reaching beyond the largest offset extends to infinity.
BOOL LockFileEx(HANDLE file, DWORD flags, DWORD reserved, DWORD length_low, DWORD length_high,
                OVERLAPPED* overlapped);
BOOL UnlockFile(HANDLE file, DWORD offset_low, DWORD offset_high, DWORD length_low,
                DWORD length_high);

// A read-only mapping object over the whole file: `protect` must be PAGE_READONLY, the maximum
// size 0 and `name` null. An empty file gives a mapping too (Windows refuses it).
HANDLE CreateFileMappingA(HANDLE file, SECURITY_ATTRIBUTES* security, DWORD protect,
                          DWORD maximum_size_high, DWORD maximum_size_low, const char* name);
// A read view of `count` bytes from the offset (a multiple of the page size); `count` 0 maps to
// the end of the file. The view stays valid after the file and mapping handles are closed. A view
// of no bytes is a valid, non-null pointer at which nothing may be read.
const void* MapViewOfFile(HANDLE mapping, DWORD access, DWORD offset_high, DWORD offset_low,
                          SIZE_T count);
BOOL UnmapViewOfFile(const void* view);
// Takes the pages of a range inside a view of a file out of the process's memory, as unlocking
// pages that were never locked does on Windows; reading them again brings them back from the
// file, so no byte of the view changes. Only whole pages inside the range go. The range must lie
// inside one view (else ERROR_INVALID_PARAMETER).
BOOL VirtualUnlock(const void* address, SIZE_T size);

BOOL DeleteFileA(const char* name);
// Makes `link` a symbolic link whose text is `target` (which need not exist); the flags
// (directory or not) mean nothing on Linux and are ignored. An existing `link` is never replaced.
BOOL CreateSymbolicLinkA(const char* link, const char* target, DWORD flags);
// Copies the contents and the last-write time (a new target also gets the source's permission
// bits); refuses to copy a file onto itself. The target is written in place, as on Windows,
// once the room for the copy is secured: a full disk or a file-size limit leaves it as it was
// (CopyIntoFile: copies into one file take turns under its lock).
BOOL CopyFileA(const char* from, const char* to, BOOL fail_if_exists);
// Without MOVEFILE_REPLACE_EXISTING an existing target is never replaced (ERROR_ALREADY_EXISTS).
// With MOVEFILE_COPY_ALLOWED a move across file systems, or onto a target that is a mount point
// (a bind-mounted file), copies the file and deletes the source (a symbolic link is made again with
// the same target, never copied through).
BOOL MoveFileExA(const char* from, const char* to, DWORD flags);

// FILE_ATTRIBUTE_READONLY stands for a missing owner-write permission bit. The other attributes
// are those of what the name leads to (FILE_ATTRIBUTE_DEVICE for a device, FIFO or socket),
// plus FILE_ATTRIBUTE_REPARSE_POINT when the name itself is a symbolic link.
DWORD GetFileAttributesA(const char* name);
// Only FILE_ATTRIBUTE_READONLY has an effect: set, it removes every write permission bit;
// clear, it adds the owner-write bit.
BOOL SetFileAttributesA(const char* name, DWORD attributes);

BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* last_access, FILETIME* last_write);
// Null pointers leave a time unchanged; the creation time cannot be set on Linux and is ignored.
BOOL SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* last_access,
                 const FILETIME* last_write);
void GetSystemTimeAsFileTime(FILETIME* now);

BOOL CreateDirectoryA(const char* name, SECURITY_ATTRIBUTES* security);
BOOL RemoveDirectoryA(const char* name);

// Lists one directory: the pattern is a directory, a separator ('/' or '\') and a wildcard
// pattern of '*' and '?' ("*.*" matches every name, as on Windows). Entries come in the order of
// the directory, "." and ".." included.
HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data);
BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data);
BOOL FindClose(HANDLE find);
