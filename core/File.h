// File: one open file of the file layer, as the platform's file manager hands it out. No
// operation throws: each returns its failure value (-1, false or null) and leaves a message in
// the file's error text. The caller that opened a file destroys it, always before its manager;
// the destructor closes the file and makes the manager forget it.
#pragma once

#include <cstdint>

#include "core/String.h"

class FileManager;
class FilePoolList;

class File {
   public:
    static constexpr int kLockExclusive = 1;  // any other kind of Lock is shared

    File(FileManager* manager, const char* path);
    // The descriptor is stored and never read by the system.
    File(FileManager* manager, int descriptor, const char* path);
    virtual ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    virtual bool OwnerID(std::int32_t& id) = 0;
    virtual bool GroupID(std::int32_t& id) = 0;
    // Bytes read (0 at the end of the file), -1 on failure. A file whose end a read met answers
    // 0 from then on without asking the system again, until it is positioned or written: at a
    // terminal one end of file (Ctrl-D) ends the text, as it does for cat.
    virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
    // Reads from `offset` without moving the position: bytes read (fewer only at the end of the
    // file), -1 on failure. Several threads may read an open file so at once, as long as no other
    // call is made on it meanwhile. Fails for a file that cannot be positioned (a pipe).
    virtual std::int64_t ReadAt(void* buffer, std::int64_t count, std::int64_t offset);
    // Bytes written, -1 on failure.
    virtual std::int64_t Write(const void* data, std::int64_t count) = 0;
    // Moves to `offset` from the start; the new position, -1 on failure.
    virtual std::int64_t Seek(std::int64_t offset) = 0;
    virtual std::int64_t Tell() = 0;
    virtual std::int64_t Length() = 0;
    virtual bool IsDirectory(bool& is_directory) = 0;
    // Locks a byte range (kLockExclusive, or shared) and waits until it is granted.
    virtual bool Lock(int kind, std::int64_t offset, std::int64_t length) = 0;
    // Releases the view made by Map, if any.
    virtual void Unmap() = 0;
    // Removes a byte-range lock.
    virtual bool Release(std::int64_t offset, std::int64_t length) = 0;
    // A read-only view of `length` bytes from `offset` (-1: the whole file); a previous view is
    // released first. Null on failure.
    virtual const void* Map(std::int64_t offset, std::int64_t length) = 0;
    // Lets the system take the pages of the view made by Map between the offsets (counted from
    // the view's start) out of memory; they are read again from the file when next used, so the
    // view's bytes do not change. A reader of a large file calls it for the part it is done
    // with. Does nothing without a view.
    virtual void ReleaseMapped(std::int64_t /*offset*/, std::int64_t /*length*/) {}
    // Re-creates the handle of a parked file at its saved position; on failure `error` receives
    // the system's text.
    virtual bool Reopen(String& error) = 0;
    // Saves the position and closes the handle.
    virtual void Park() = 0;
    virtual void SetError(const String& error);
    virtual const String& Error() const;
    // True when the last failure was the system's lack of memory (a view for which the address
    // space has no room, say): the caller fails as any allocation does.
    virtual bool LackedMemory() const { return false; }
    // True while the file holds byte-range locks; the handle pool never parks such a file,
    // because closing its handle would drop the locks.
    virtual bool HoldsLocks() const { return false; }

    // Writes the string's text.
    std::int64_t Write(const String& text) { return Write(text.Text(), text.Length()); }

    FileManager* Manager() const { return manager_; }
    const char* Path() const { return path_; }

   protected:
    FileManager* manager_;
    bool has_descriptor_;
    std::int32_t descriptor_;
    char* path_;
    String error_;

   private:
    friend class FilePoolList;
    // The file's place in its manager's handle pool, kept by FilePoolList alone.
    File* pool_newer_ = nullptr;
    File* pool_older_ = nullptr;
    const FilePoolList* pool_list_ = nullptr;  // the list holding the file, if any
};
