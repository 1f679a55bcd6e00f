// TarArchive: one tar builtin call's work on one archive file: opening it (plain or bzip2),
// walking its headers, extracting entries, and writing a new archive into a temporary file that
// replaces the archive only when complete. Owns the stream and the host file; on destruction a
// temporary file still held is deleted. Failures leave their text in Error().
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "builtins/WholeFileSave.h"
#include "builtins/ZKBArchive/TarEntry.h"
#include "builtins/ZKBArchive/TarFileIO.h"
#include "core/String.h"
#include "hostbinding/HostInterface.h"

class TarArchive {
   public:
    enum class HeaderResult {
        kEntry,      // Entry() holds the next entry (type kEnd at a zero block)
        kEndOfData,  // the data ended where a header would begin
        kFailed,     // a damaged or cut-short archive; Error() says why
    };

    // path (NUL-terminated, not owned) names the archive in the location's directory.
    TarArchive(zkProgram program, const char* path, int length, int location);
    ~TarArchive();
    TarArchive(const TarArchive&) = delete;
    TarArchive& operator=(const TarArchive&) = delete;

    bool OpenArchive();
    HeaderResult FirstEntry();
    HeaderResult NextEntry();
    const TarEntry& Entry() const { return entry_; }

    enum class ExtractResult {
        kWritten,
        kNotWritten,  // the file could not be created or written; the archive reads on
        kFailed,      // the archive could not be read; Error() says why
    };
    // Writes the current entry's data to path, a new file: nothing may be there yet. An entry
    // whose mode gives others no read is made 0600, else with the usual mode. Error() says why
    // unless the result is kWritten.
    ExtractResult ExtractFile(const char* path, int length, int location);

    // Starts a new archive in a work file beside the archive, made as every whole-file save
    // makes it (builtins/WholeFileSave.h): an archive that exists keeps its mode, owner and
    // group, and one reached through a link stays where the link leads.
    bool CreateTemporary(bool compress);
    // Appends one file. A file that is no regular file any more (a device, FIFO or socket), or
    // that the host cannot give, is left out and named in LeftOut().
    bool AddFile(const char* path, int length, const char* name, int name_length, int location);
    // Notes a file left out of the archive with the reason.
    void LeaveOut(const std::string& path, const char* reason);
    // The files left out, each as "<path>" (<reason>), separated by ", "; empty when none. Only
    // the first kMaxLeftOut bytes or so are kept: the text goes into the last error.
    const std::string& LeftOut() const { return left_out_; }
    // Completes the stream and puts the work file under the archive's name (renamed over it, or
    // copied into it in place).
    bool FinishArchive();

    const String& Error() const { return error_; }

    // The type bits of a host file mode (zkFile_Mode): a symbolic link, or a device, FIFO or
    // socket. A directory and a regular file carry none.
    static bool IsSymbolicLinkMode(int mode) { return (mode & kTypeBits) == kSymbolicLinkType; }
    static bool IsSpecialFileMode(int mode) {
        return (mode & kTypeBits) != 0 && !IsSymbolicLinkMode(mode);
    }
    // The reason a device, FIFO or socket is left out.
    static constexpr const char* kNotRegularFile = "not a regular file or directory";

   private:
    static constexpr int kTypeBits = 0170000;
    static constexpr int kSymbolicLinkType = 0120000;
    static constexpr size_t kMaxLeftOut = 1024;

    // The next entry, with the long name and link name of the entries that describe it.
    HeaderResult ReadHeader();
    // The next header block as an entry of its own.
    HeaderResult ReadBlock();
    bool Fail(const char* text);
    bool FailWith(const String& text);
    // Copies a file's data into the archive, padded to whole blocks.
    bool CopyIntoArchive(zkFile file, const char* path, int64_t size);
    // Appends bytes to the archive being written, through the pending block.
    bool Emit(const void* data, int count);
    // Writes the pending block to the stream.
    bool Flush();

    // Data moves through the host in pieces of this size (a whole number of blocks).
    static constexpr int kIoSize = 64 * 1024;

    zkProgram program_;
    const char* path_;
    int length_;
    int location_;
    String error_;
    TarFileIO* io_ = nullptr;
    zkFile file_ = nullptr;
    int64_t next_header_ = 0;
    unsigned char* header_ = nullptr;
    TarEntry entry_{};
    // Archive bytes not yet written (kIoSize once in use); while reading, the piece an entry's
    // data moves through.
    std::vector<char> pending_;
    int pending_used_ = 0;
    // The new archive's save (its work file, then its commit), as every whole-file save is made.
    WholeFileWork save_{};
    std::string left_out_;
};
