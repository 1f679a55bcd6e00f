// The container of compiled files: a fixed 32-byte header, the sections, each
// named by a four-byte tag, back to back, and a directory of the sections at
// the end of the file. Every integer is little-endian.
//
//   offset 0   "Zirk"
//          4   u32 version: 0x10000 plus a minor number (readers take 0x10001..0x1000D)
//          8   16 signature bytes supplied by the writer
//         24   u32 directory offset
//         28   u32 directory entries
//         32   the sections, in the order written
//   directory: per section in the order ended {tag[4], u32 offset, u32 size}
//
// One object either writes a file (Create, BeginSection, Write, EndSection,
// Finish) or reads one (Open or Attach, then SeekSection + Read, ReadAt,
// ResetSection). The file is reached only through the file layer; the object
// owns the File once Create, Open or a successful Attach set it. Failures
// answer false or -1 and leave a message in Error().
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/String.h"

class File;
class FileManager;

class TaggedFile {
   public:
    static constexpr uint32_t kDefaultVersion = 0x1000D;
    static constexpr int32_t kHeaderSize = 32;
    static constexpr int32_t kSignatureSize = 16;
    static constexpr int32_t kDirectoryEntrySize = 12;

    // The tag whose four bytes, as stored, are the text's first four bytes in order.
    static constexpr uint32_t Tag(const char* text) {
        return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 |
               uint32_t(uint8_t(text[2])) << 16 | uint32_t(uint8_t(text[3])) << 24;
    }

    struct DirectoryEntry {
        uint32_t tag;
        uint32_t offset;
        uint32_t size;
    };

    explicit TaggedFile(FileManager* manager);
    TaggedFile(const TaggedFile&) = delete;
    TaggedFile& operator=(const TaggedFile&) = delete;
    // Frees the directory and deletes the open file; writes still buffered are dropped (Finish
    // or CloseFile hands them over).
    virtual ~TaggedFile();
    virtual String& Error() { return error_; }
    virtual void SetError(const String& error);

    // Writing.
    // Keeps the whole file in memory and writes it once, in order from its first byte, at
    // Finish: for a file that cannot be positioned (a pipe, a terminal, a device). Given before
    // Create; BufferWrites, WriteHeader and WriteDirectory are then of no use.
    void WriteInOrder() { in_order_ = true; }
    // Creates (or truncates) path and writes the header; a null signature
    // writes 16 zero bytes and version 0 writes kDefaultVersion. In order (WriteInOrder), the
    // file is opened for writing alone and nothing is written yet.
    bool Create(const char* path, const uint8_t* signature, uint32_t version);
    // Ends the open section, if any, then opens one at the current position;
    // returns its start.
    int32_t BeginSection(uint32_t tag);
    // Writes at the current position; the count written (a short count is no
    // error here, callers compare it with length) or -1.
    int32_t Write(const void* data, int32_t length);
    // Collects the writes of sections in a buffer of `size` bytes that goes to
    // the file whenever it fills, and before the directory and header are
    // written. A failure of the file then shows at the Write, WriteExactly or
    // Finish that hands the bytes over (-1 or false, with the file's text or
    // "Incomplete write"). Off (0) unless asked for.
    void BufferWrites(int32_t size);
    // Lists the open section in the directory. Returns 0.
    int32_t EndSection();
    // Write of exactly length bytes; a short count fails with
    // "Incomplete write".
    bool WriteExactly(const void* data, int32_t length);
    // Writes the directory at the current position and rewrites the header.
    // A section still open is not listed.
    bool Finish();
    bool WriteHeader();
    bool WriteDirectory();

    // Reading.
    bool Open(const char* path, int mode);
    // Reads the header and directory of an open file, which the container
    // owns on success; on failure the file is let go without deleting it.
    bool Attach(const char* name, File* file);
    // Makes the section current and positions at its first byte.
    bool SeekSection(uint32_t tag, int32_t* size);
    // Reads sequentially from the current section; 0 at its end, -1 on failure.
    int32_t Read(void* buffer, int32_t length);
    // Reads from a section at an offset without touching the sequential read.
    int32_t ReadAt(uint32_t tag, int32_t offset, void* buffer, int32_t length);
    void ResetSection();
    // Read of exactly length bytes; fewer fail with "Unexpected end of file".
    bool ReadExactly(void* buffer, int32_t length);
    // Bytes of the current section not yet read sequentially (0 without one), and no more than
    // the file holds past them: the directory's section sizes are not checked against the file,
    // so readers that size a buffer before reading take this bound.
    int32_t Remaining() const;

    // Both.
    // Hands the open file to the manager's pool, which parks its handle.
    void Deactivate();
    void CloseFile();

    const String& Name() const { return name_; }
    uint32_t Version() const { return version_; }
    const uint8_t* Signature() const { return signature_; }
    uint32_t DirectoryOffset() const { return directory_offset_; }
    uint32_t DirectoryEntries() const { return directory_entries_; }
    const DirectoryEntry* Directory() const { return directory_; }
    int32_t Position() const { return position_; }

   private:
    bool ReadHeader();
    bool ReadDirectory();
    bool AppendEntry(const DirectoryEntry& entry);
    const DirectoryEntry* FindSection(uint32_t tag);
    bool Fail(const char* message);
    bool FailWith(const String& error);
    int64_t ReadFully(void* buffer, int64_t length);
    // Hands the buffered bytes to the file; false after a failure.
    bool FlushWrites();
    // The header as it stands.
    void BuildHeader(uint8_t* header) const;
    // The directory's entries as they are stored.
    std::vector<uint8_t> BuildDirectory() const;
    // Writes all of `length` bytes at the file's position; false after a failure.
    bool WriteOut(const void* data, size_t length);
    // Finish of a file written in order: the header, the held bytes and the directory.
    bool FinishInOrder();

    FileManager* manager_;
    File* file_ = nullptr;
    String name_;
    String error_;

    uint32_t version_ = 0;
    uint8_t signature_[kSignatureSize] = {};
    uint32_t directory_offset_ = 0;
    uint32_t directory_entries_ = 0;

    DirectoryEntry* directory_ = nullptr;
    uint32_t directory_capacity_ = 0;
    uint32_t directory_count_ = 0;

    // Reading: the current section, a copy of its directory entry.
    bool has_current_ = false;
    DirectoryEntry current_ = {};
    // Set when the file may stand elsewhere than at the sequential read.
    bool repositioned_ = false;

    // Writing: the open section. Tags are any four bytes, so whether a
    // section is open is a flag of its own.
    bool section_open_ = false;
    DirectoryEntry open_ = {};

    // Writing: bytes written to the file so far; reading: bytes read from the
    // current section.
    int32_t position_ = 0;

    // Writing in order: the whole file past its header, until Finish.
    bool in_order_ = false;
    std::vector<uint8_t> held_;

    // Writing: the write buffer (null when writes go straight to the file).
    uint8_t* buffer_ = nullptr;
    int32_t buffer_size_ = 0;
    int32_t buffered_ = 0;
};
