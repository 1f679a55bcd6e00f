// Writing a whole file of the program's storage that a script names, so that a failed write
// (a full disk, a file-size limit) neither cuts nor corrupts the file that was there, nor leaves a
// part of the new one under the name, and so that no byte of it is ever readable by anyone who
// may not read the file it is saved as. Compiled into each builtin library that writes such
// files.
#pragma once

#include <cstdint>

#include "hostbinding/HostInterface.h"

// Tells of a failure: the library's message ("Unable to create output file:" or "Unable to
// write output file:") and the reason that goes with it (the host's text of the step that
// failed, or the save's own).
using WholeFileReport = void (*)(zkProgram program, zkVariable result, const char* message,
                                 const char* reason);

// What a file made by a save is.
enum class SavedFile {
    kUsual,    // a new file has the host's usual mode (0666 less the umask)
    kPrivate,  // a new file is its owner's alone (0600): a private key
};

// Writes the bytes as the file `path` (`length` bytes) of `location`. The bytes are written
// whole into a work file beside the target, which has its mode before the first byte: the
// target's when it is a regular file of the program's owner and group, 0600 for a new private
// file and for one whose bytes are copied in place, else the usual mode of a new file. Then:
// - a new name, or a file of the program's owner and group: the work file is renamed over it;
// - a symbolic link inside the storage (its target is written), or a file of another owner or
//   group (it keeps its owner): the host copies the work file into it in place.
// The work file is asked of the host with 0x200 (0x100 for a new private file): a host that
// knows them makes it hidden, locked while the save goes on, and of that mode from the start,
// and removes the work files of saves that were killed. A host that makes a plain temporary
// file instead (`name.N`, the usual mode; told by its name) must tell and set permission bits
// (zkFile_Mode, zkFile_Change_Mode, checked on the empty file) for any save that needs a mode of
// its own; a mode that lets nobody else in more than the wanted one does is changed to it
// before the first byte, and any other work file is removed unwritten, the save going into a
// plain temporary file in a directory of its own beside the target, made its owner's alone
// first (see the .cpp).
// Where no work file can be made, or the host cannot give it or its directory the mode it
// needs, the save is refused before anything is touched. A save that
// fails leaves the old file as it was and no file under a name that was free. A file that
// exists must be one the program may write. False on failure, after `report` (when not null)
// was told why.
bool SaveWholeFile(zkProgram program, int location, const char* path, int length,
                   const unsigned char* bytes, int32_t size, SavedFile kind, WholeFileReport report,
                   zkVariable result);

// The same save written in pieces (a GIF animation): WholeFileBegin makes the work file (its
// checks, refusals and reports those of SaveWholeFile), the bytes go into `file`,
// WholeFileCommit puts them under the name, and WholeFileEnd closes the work file, removing it
// unless it became the file: a save ended without a commit leaves the old file as it was. Plain
// data, so that it may live in program memory; all zero before Begin and after End.
struct WholeFileWork {
    zkProgram program;
    int location;
    const char* name;  // the target's name: the caller's, kept until End
    int name_length;
    char* work;  // the work file's name (the host's block)
    int work_length;
    char* directory;  // the directory of its own the work file lies in (new[]), or null
    int directory_length;
    zkFile file;       // the work file, open
    int32_t in_place;  // the bytes are copied into what the name leads to
    int32_t renamed;   // the work file became the file
};

// False, after `report` was told why, when no save can begin; `work` is then as after End.
bool WholeFileBegin(zkProgram program, int location, const char* path, int length, SavedFile kind,
                    WholeFileReport report, zkVariable result, WholeFileWork* work);
bool WholeFileCommit(WholeFileWork* work, WholeFileReport report, zkVariable result);
void WholeFileEnd(WholeFileWork* work);
