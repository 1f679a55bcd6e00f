// OutputFile: how a program writes the output file named on its command line, so that the name
// never shows a partial file and what the name stood for stays what it was. Every program of the
// toolchain that writes a named output goes through it: Prepare, then the program opens
// WritePath() with create and truncate and writes, closes its file, then Commit (or Discard after
// a failure).
//
// The name is taken apart from its directory: the directory is opened once and everything after
// is done relative to it (openat, renameat), so no path longer than the user's is ever formed and
// nothing can be swapped between a check and its use. WritePath() is the /proc/self/fd entry of
// a descriptor this object holds (a path where /proc is not mounted).
//
// - A name that leads to nothing or to a regular file: the program writes a new file made beside
//   it (.<name>.<pid>.<hex>), and Commit renames that over the name once it is complete, after
//   giving it the old file's permission bits, owner and group.
// - Where the old file's owner or group cannot be given (another owner; a group the process is
//   not in), where it has other hard links, or where nothing can be made in its directory (no
//   permission, no free inode, no descriptor left), the program writes a file made beside it,
//   else one in memory, and Commit copies that into the old file in place, so the file keeps what
//   it is. The copy (CopyIntoFile) holds a fcntl lock on the whole file, so that runs at once
//   take turns, but never waits for a flock, nor for a record lock of the process's own (one it
//   was started with): after kLockNoticeSeconds of waiting it calls the notice given with
//   OnLockWait, after kLockLimitSeconds it fails ("Timed out waiting for a lock") with the old
//   file as it was. It holds back every signal SignalCleanup handles until it is done, and
//   first checks the file-size limit for the whole new length and secures the room for it
//   (fallocate, else the new tail written first); a copy that cannot get it puts the old length
//   back and leaves the old bytes as they were. Only a failure after that (an I/O error) leaves
//   the file cut to length 0. Nothing is ever written into an old regular file before its new
//   bytes are complete.
// - A regular file that cannot be renamed over because it is a mount point (a bind-mounted single
//   file: EBUSY) takes the finished output in place the same way.
// - Where neither can be made, Prepare fails with the system's text and nothing changes.
// - A device or FIFO: written in place (Way::kInPlace), never replaced and never removed. No
//   file of any kind is made for it: a file-size limit bounds regular files alone, and a file
//   in memory would be bounded too. A writer that moves about in its file holds its output in
//   memory where the way is kInPlace, and writes it in order, from its first byte. A socket is
//   written in place too, but the system opens none by a name: the program's open of
//   WritePath() fails with ENXIO ("No such device or address").
// - A name that leads through a descriptor link of /proc (/dev/stdout, /dev/fd/N,
//   /proc/self/fd/N) is opened through that link, so that the open file stays the same one (also
//   one whose name is gone). A regular file there is neither cut nor written before Commit: the
//   program writes a file in memory, and Commit copies that into it as into a hard-linked file
//   (CopyIntoFile, with its lock, room and signal rules above), so that it ends holding the
//   output alone, as the truncation of the shell and the C compilers leaves it, also where the
//   descriptor was opened for appending (the copy goes through an open file of its own). A
//   failure, a refusal or a signal before Commit leaves it as it was. A device, pipe or terminal
//   there is written in place as the output comes (a pipe's reader gets it as it is written), as
//   a device named so is; a socket there cannot be opened (ENXIO). A descriptor of the process's
//   own is the one it received: a number that was not open at its start (InheritedDescriptors)
//   leads nowhere ("No such file or directory"), whatever file the program has opened under it
//   since, as does a descriptor that is not open at all.
// - An output that leads to a regular file the program reads (AddInput) is refused, before
//   anything is made, cut or changed, whatever name reaches it (device and inode). Only a
//   regular file can be lost that way: a device, FIFO, socket or terminal that is also read is
//   never counted as the same file.
// - A symbolic link is followed: what it leads to is written as above and the link stays. A link
//   that leads nowhere gets its target made. In a sticky directory that others may write
//   (world- or group-writable), a link is followed, and an existing regular file or FIFO written,
//   only when it belongs to the process's user or to the directory's owner; otherwise Prepare
//   fails with "Permission denied", whatever the system's protected_symlinks and
//   protected_regular settings (the directories on the way to the name are the kernel's).
// - A directory is refused ("Is a directory"), as is a regular file the process may not write.
// A file size limit fails a write with "File too large" only where SIGXFSZ is ignored, as the
// programs have it from their start (ConsoleApplication).
// Until Commit or Discard, a signal that ends the program removes the file made for the output
// (SignalCleanup). SIGKILL cannot be acted on: it leaves the file made
// beside the output, and during the copy into an old file it leaves that file grown to the new
// length (its end zeros or new bytes) or with its start overwritten by the new bytes.
// Nothing is ever flushed to the disk with fsync: as with the C compilers, a complete file is one
// whose bytes were all written.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class OutputFile {
   public:
    // How the output is being written; kNone before Prepare and after Commit or Discard. The
    // program's file may be positioned (a regular file) unless the way is kInPlace.
    enum class Way { kNone, kReplace, kCopyIn, kInPlace };

    explicit OutputFile(const char* path);
    // Discards an output neither committed nor discarded.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Names a file the program reads: Prepare refuses an output that leads to the regular file
    // `path` leads to now. Given once the program holds the input open, so that every name
    // through a descriptor sees the files as they are. A path that leads nowhere is passed over.
    void AddInput(const char* path);
    // What Commit calls, once, when the copy into an old file waits for its lock (to tell the
    // user which file it waits for).
    void OnLockWait(std::function<void()> notice) { lock_notice_ = std::move(notice); }

    // Chooses the way and makes the file to write. False with the system's text in Error(), or,
    // where the output is an input, with SameInput() naming that input (and Error() empty).
    bool Prepare();
    const std::string& SameInput() const { return same_input_; }
    // The name the program opens for writing.
    const char* WritePath() const { return write_path_.c_str(); }
    Way HowWritten() const { return way_; }
    // Puts the written bytes under the output's name. REQUIRES: the program's file is closed.
    // False with the system's text in Error(); the output is then discarded.
    bool Commit();
    // Leaves the old file as it was: removes the file made for the output (a device written in
    // place keeps what it was given).
    void Discard();

    const std::string& Error() const { return error_; }

    // Removes the files that the process `process_id`, ended by a signal it could not act on (a
    // crash, SIGKILL), made beside the output `path` and left behind: for a program that waited
    // for that process as a tool. The files are found by the name they are made with.
    static void RemoveLeftBy(const char* path, int process_id);

    // The status of the existing file that an output named `path` leads to, as Prepare finds it
    // (a descriptor name to what the process received); false when it leads to none.
    static bool Identify(const char* path, struct stat* status);
    // Whether `path` leads through /proc to a descriptor that is not open, or to one of the
    // process's own that was not open at its start: Prepare fails on it with "No such file or
    // directory", and so does a tool given it that this process starts.
    static bool NamesDescriptorNotReceived(const char* path);

   private:
    // Fills error_ from errno and returns false.
    bool Fail();
    // Opens directory_ and sets name_: where the output goes, with every symbolic link of the
    // last component followed. *status is the entry's when *exists. False with errno.
    bool Locate(struct stat* status, bool* exists);
    // Whether `status` is that of an input (AddInput); sets same_input_.
    bool MeetsInput(const struct stat& status);
    bool PrepareRegular(const struct stat& status);
    bool PrepareThroughDescriptor();
    // Makes a new file beside the output, registered for removal on a signal; false with errno.
    bool MakeBeside(int mode);
    bool MakeInMemory();
    // The output written into memory and copied into the file at Commit; false with the
    // system's text in Error().
    bool PrepareInMemory();
    // The name by which the program opens `descriptor`; `name` in directory_ where /proc is not
    // mounted.
    std::string NameFor(int descriptor, const std::string& name) const;
    bool CommitCopy();
    // After a rename over the output failed with EBUSY: copies the made file into it in place.
    bool CopyOverMountPoint();
    void CloseAll();
    void RemoveMade();

    std::string path_;
    Way way_ = Way::kNone;
    int directory_ = -1;          // O_PATH descriptor of the directory the output goes in
    std::string directory_text_;  // its path, for where /proc is not mounted
    std::string name_;            // the output's name in directory_
    std::string write_path_;      // what the program writes
    std::string made_;            // the file made beside the output, when there is one
    int made_descriptor_ = -1;    // the file made, beside the output or in memory
    int made_token_ = -1;
    int entry_descriptor_ = -1;   // O_PATH descriptor of an existing device, FIFO or socket
    int target_descriptor_ = -1;  // an existing file, open for writing
    bool existed_ = false;
    bool regular_ = false;
    bool through_descriptor_ = false;
    unsigned mode_ = 0;
    std::string error_;
    struct Input {
        std::string path;
        dev_t device;
        ino_t inode;
    };
    std::vector<Input> inputs_;
    std::string same_input_;
    std::function<void()> lock_notice_;
};
