// TextFile: reads a file of the file layer line by line through one buffer of
// a fixed capacity, made when the first line is read. Lines end at LF; CR
// bytes are dropped wherever they stand; a last line without LF still counts,
// an empty tail after the last LF does not. A line longer than the buffer is
// gathered in a block that grows geometrically without being copied or
// zero-filled, so reading takes time linear in the length of the file and a
// long line costs about its own length in memory. The TextFile owns the File it
// reads and deletes it on Close.
#pragma once

#include <cstdint>

#include "core/String.h"
#include "tools/GrowingBlock.h"

class File;
class FileManager;

class TextFile {
   public:
    // |manager| is not owned and must outlive the TextFile.
    TextFile(FileManager* manager, int32_t capacity);
    virtual ~TextFile();
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    // Closes any open file and opens |path| as it is for reading. False when
    // the open failed; LastError then tells why.
    virtual bool Open(const char* path);
    // Closes any open file and takes over |file|, which is already open; reading
    // starts at its current position.
    virtual void Attach(File* file);
    // Deletes the file, if any.
    virtual void Close();

    // The next line into |line|, without its LF and without any CR. False at
    // the end of the file, with no file open, and after a read error (the part
    // of a line read before the error is still returned when not empty).
    bool ReadLine(String& line);
    // The same, without a copy: |*text| points at the line's |*length| bytes
    // (not terminated) inside the reader, valid until the next read or Close.
    bool ReadLine(const char** text, int32_t* length);
    // The open file's error text, or the file manager's when none is open.
    const char* LastError() const;
    // True once a read of the file failed; the lines stopped there.
    bool ReadFailed() const { return filled_ < 0; }

   private:
    // Refills the buffer from the file. False after a read error.
    bool Fill();
    void Reset();
    // Adds |length| bytes to the part of a line gathered across refills or
    // around CR bytes. The block grows geometrically, so a line of any length
    // is gathered in time linear in its length.
    void Gather(const char* data, int32_t length);
    // Points |*text| at the gathered part; false when that is empty.
    bool TakeGathered(const char** text, int32_t* length);

    FileManager* file_manager_;
    File* file_ = nullptr;
    char* buffer_ = nullptr;  // made by the first read, freed by Close
    int32_t position_ = 0;    // next byte of the buffer to read
    int32_t filled_ = 0;      // bytes in the buffer; negative after a failed read
    int32_t capacity_;
    bool at_end_ = false;    // a read returned fewer bytes than the capacity
    int32_t next_cr_ = -1;   // the buffer's next CR at or after position_, or filled_; -1: unknown
    GrowingBlock gathered_;  // the line so far when it is not in the buffer in one piece
    int32_t gathered_length_ = 0;
};
