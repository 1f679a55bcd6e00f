// OutputFile: how a program writes the output file named on its command line, so that the name
// never shows a partial file and what the name stood for stays what it was. Every program of the
// toolchain that writes a named output goes through it: Prepare, then the program opens
// WritePath() with create and truncate and writes, closes its file, then Commit (or Discard after
// a failure).
//
// - A name that leads to nothing or to a regular file: the program writes a new file made beside
//   it, and Commit renames that over the name once it is complete, after giving it the old
//   file's permission bits, owner and group. Where the old file's owner or group cannot be given
//   (another owner; a group the process is not in), where it has other hard links, or where
//   nothing can be made in its directory, the program writes a file made beside it (else in
//   $TMPDIR, else /tmp) and Commit copies that into the old file in place, so the file keeps what
//   it is. Only a copy that fails on the way (a full disk) leaves the old file cut to length 0.
//   A file that cannot be made anywhere is written in place, and cut to length 0 on a failure.
// - A device, FIFO or socket: written in place, never replaced and never removed. A writer that
//   moves about in its file (Access::kSeeking) writes a file in $TMPDIR (else /tmp) that Commit
//   copies into it.
// - A symbolic link is followed: what it leads to is written as above and the link stays. A link
//   that leads nowhere gets its target made.
// - A directory is refused ("Is a directory"), as is a regular file the process may not write.
// Until Commit or Discard, a SIGINT, SIGTERM, SIGHUP or SIGPIPE that ends the program removes the
// file made for the output, or cuts the file written in place to length 0 (SignalCleanup).
// Nothing is ever flushed to the disk with fsync: as with the C compilers, a complete file is one
// whose bytes were all written.
#pragma once

#include <string>

class OutputFile {
   public:
    enum class Access { kSequential, kSeeking };
    // How the output is being written; kNone before Prepare and after Commit or Discard.
    enum class Way { kNone, kReplace, kCopyIn, kInPlace };

    explicit OutputFile(const char* path, Access access = Access::kSequential);
    // Discards an output neither committed nor discarded.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Chooses the way and makes the file to write. False with the system's text in Error().
    bool Prepare();
    // The name the program opens for writing.
    const char* WritePath() const { return write_path_.c_str(); }
    Way HowWritten() const { return way_; }
    // Puts the written bytes under the output's name. REQUIRES: the program's file is closed.
    // False with the system's text in Error(); the output is then discarded.
    bool Commit();
    // Leaves the old file as it was: removes the file made for the output (a file written in
    // place is cut to length 0; a device is left alone).
    void Discard();

    const std::string& Error() const { return error_; }

    // Removes the files that the process `process_id`, ended by a signal it could not act on (a
    // crash, SIGKILL), made for the output `path` and left behind: for a program that waited for
    // that process as a tool. The files are found by the name they are made with.
    static void RemoveLeftBy(const char* path, int process_id);

   private:
    // Fills error_ from errno and returns false.
    bool Fail();
    // The name with every symbolic link of its last component followed (also to where a
    // dangling link points); false with errno after too many links.
    bool FollowLinks(const std::string& name, std::string* target);
    // Sets target_: the path, or where its symbolic links lead; false with errno.
    bool FindTarget();
    bool PrepareRegular();
    // Makes a new file named after `target_` in `directory`, opened for reading and writing with
    // `mode`, registered for removal on a signal; false with errno.
    bool MakeFile(const std::string& directory, int mode);
    bool MakeFileInTemporaryDirectory();
    // Copies the file made into `descriptor` from its start; false with errno.
    bool CopyInto(int descriptor);
    bool CommitCopy();
    void CloseAll();
    void RemoveMade();

    std::string path_;
    Access access_;
    Way way_ = Way::kNone;
    std::string target_;      // what is finally written: the name with its links followed
    std::string write_path_;  // what the program writes
    std::string made_;        // the file made for the output, when there is one
    int made_descriptor_ = -1;
    int made_token_ = -1;
    int target_descriptor_ = -1;  // an existing regular file, open for writing
    int cut_token_ = -1;
    bool existed_ = false;
    bool regular_ = false;
    unsigned mode_ = 0;
    std::string error_;
};
