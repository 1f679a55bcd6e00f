// CopyIntoFile: puts the whole of a finished file into an existing regular file in place, so
// that the file stays what it is (its number, its other hard links, owner, group and mode, a
// mount on it). The one way every writer of this toolchain copies into an old file: the
// programs' outputs (OutputFile) and the libraries' file copies (CopyFileA and its forms).
//
// - Turns: the copy holds a write lock on the whole file, one of its open file description
//   (fcntl F_OFD_SETLK), so that copies at once into one file, from one process or several,
//   take turns and never mix. A lock of that kind never conflicts with flock(2): `flock out
//   zkc1 -o out a.zk`, or a reader's shared flock on the file, does not hold the copy up (except
//   on NFS, where flock itself is made of fcntl locks). A fcntl lock that another process holds
//   on the file does: after kLockNoticeSeconds the notice, where one is given, is called once,
//   and after kLockLimitSeconds the copy gives up with the text kLockTimedOut and the file as it
//   was. A record lock (F_SETLK) of the program's own process, such as one a shell took on the
//   file before it started the program, is not waited for: the process would never let it go
//   meanwhile, and a write of its own is what the lock lets through, so where only such a lock
//   is in the way the copy goes on without a lock of its own. For a tool that a program started
//   (StartTool) and waits for, that program's lock counts as its own. So too on a file system
//   without such locks (ENOLCK).
// - Room and limits: before the first byte goes in, the whole new length must be writable: a
//   length over the file-size limit (RLIMIT_FSIZE) fails with EFBIG ("File too large"), and the
//   room for it is taken (fallocate of the whole length; where the file system cannot, the part
//   past the old end is written first). A failure there puts back the old length: the old
//   bytes stay as they were.
// - Signals: once the lock is held, the signals SignalCleanup handles are held back in the
//   calling thread until the copy is done, so that none of them leaves the file half written.
//   The wait for the lock is not shielded: a signal then ends the program with the file as it
//   was.
// Only a failure after the room is taken (an I/O error, a copy-on-write file system out of
// room) changes old bytes: the file is then cut to length 0, never left a mix of old and new.
#pragma once

#include <functional>
#include <string>

inline constexpr int kLockNoticeSeconds = 1;
inline constexpr int kLockLimitSeconds = 30;
inline constexpr const char* kLockTimedOut = "Timed out waiting for a lock";

// Copies the bytes of `source` into the regular file `target` (open for writing) and gives it
// their length. `notice` (may be empty) is called once when the lock keeps the copy waiting.
// False with the failure's text in *error (the system's, or kLockTimedOut with errno ETIMEDOUT)
// and errno set.
bool CopyIntoFile(int source, int target, const std::function<void()>& notice, std::string* error);
