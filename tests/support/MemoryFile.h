// An in-memory stand-in for the file layer, for tests of code that reads and
// writes through File: MemoryFileManager keeps named byte vectors, and each
// MemoryFile reads and writes one of them at its own position. Writes can be
// made to fail or fall short, reads to come in small pieces or fail, and Open
// to fail, to reach error paths.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/File.h"
#include "core/FileManager.h"

using Bytes = std::vector<uint8_t>;

// Each MemoryFile shares its byte vector with the manager's entry for its path, so writes show up
// in Contents() and in every other file opened on that path, while the position is each file's
// own.
class MemoryFile : public File {
   public:
    MemoryFile(FileManager* manager, const char* path, std::shared_ptr<Bytes> bytes)
        : File(manager, path), bytes_(std::move(bytes)) {}

    // Writes stop after this many more bytes; -1 (the default) never stops.
    void SetWriteBudget(int64_t bytes) { write_budget_ = bytes; }
    // Once the budget is spent, writes fail with -1 instead of falling short.
    void SetFailWrites(bool fail) { fail_writes_ = fail; }
    // Each read gives at most this many bytes; -1 (the default): as many as asked.
    void SetReadChunk(int64_t bytes) { read_chunk_ = bytes; }
    // Reads fail with -1 once this many more bytes were read; -1 (the default) never.
    void SetReadBudget(int64_t bytes) { read_budget_ = bytes; }

    bool OwnerID(std::int32_t& id) override { return id = 0, true; }
    bool GroupID(std::int32_t& id) override { return id = 0, true; }
    // The budget check comes first, so with a spent budget even a read at the end fails. Example:
    // 10 bytes, position 4, count 100, chunk 3, budget 2 gives n = min(100, 6) = 6, then 3, then
    // 2; the budget drops to 0 and the next read returns -1.
    std::int64_t Read(void* buffer, std::int64_t count) override {
        if (read_budget_ == 0) {
            SetError(String("Input/output error"));
            return -1;
        }
        if (position_ >= int64_t(bytes_->size())) return 0;
        int64_t n = std::min<int64_t>(count, int64_t(bytes_->size()) - position_);
        if (read_chunk_ >= 0) n = std::min(n, read_chunk_);
        if (read_budget_ >= 0) n = std::min(n, read_budget_), read_budget_ -= n;
        std::copy_n(bytes_->data() + position_, n, static_cast<uint8_t*>(buffer));
        position_ += n;
        return n;
    }
    // Example: budget 5, a write of 8 without fail_writes_ writes 5 and returns 5; the budget is
    // then 0 and each later write returns 0. With fail_writes_ the 8-byte write returns -1 and
    // leaves the budget at 5, so a write of 5 or fewer bytes still succeeds.
    std::int64_t Write(const void* data, std::int64_t count) override {
        int64_t n = count;
        if (write_budget_ >= 0 && n > write_budget_) {
            if (fail_writes_) {
                SetError(String("No space left on device"));
                return -1;
            }
            n = write_budget_;
        }
        if (write_budget_ >= 0) write_budget_ -= n;
        // Writing past the end grows the shared vector; a gap left by seeking beyond the end is
        // filled with zero bytes by resize.
        if (position_ + n > int64_t(bytes_->size())) bytes_->resize(size_t(position_ + n));
        std::copy_n(static_cast<const uint8_t*>(data), n, bytes_->data() + position_);
        position_ += n;
        return n;
    }
    // Every call is counted, including a rejected negative offset; an offset past the end is
    // accepted, and a read there then returns 0.
    std::int64_t Seek(std::int64_t offset) override {
        ++seeks_;
        if (offset < 0) return -1;
        position_ = offset;
        return offset;
    }
    std::int64_t Tell() override { return position_; }
    // The current size of the shared bytes, so it includes writes made through other files on the
    // same path.
    std::int64_t Length() override { return int64_t(bytes_->size()); }
    bool IsDirectory(bool& is_directory) override { return is_directory = false, true; }
    bool Lock(int, std::int64_t, std::int64_t) override { return true; }
    void Unmap() override {}
    bool Release(std::int64_t, std::int64_t) override { return true; }
    // Offset and length are ignored: the pointer is the start of the data, and a later write that
    // resizes the vector can move it.
    const void* Map(std::int64_t, std::int64_t) override { return bytes_->data(); }
    bool Reopen(String&) override { return true; }
    // Called through the manager's Deactivate; tests read the count back through parked().
    void Park() override { ++parked_; }

    int parked() const { return parked_; }
    // How often the file was positioned.
    int seeks() const { return seeks_; }

    using File::Write;

   private:
    std::shared_ptr<Bytes> bytes_;
    int64_t position_ = 0;
    int64_t write_budget_ = -1;
    bool fail_writes_ = false;
    int64_t read_chunk_ = -1;
    int64_t read_budget_ = -1;
    int parked_ = 0;
    int seeks_ = 0;
};

// Maps each path to one shared byte vector; only Open, Delete and Exists among the file-system
// calls touch that map, and the rest of the overrides report failure or nothing.
class MemoryFileManager : public FileManager {
   public:
    MemoryFileManager() : FileManager(nullptr) {}

    // The bytes stored under a path (made empty when missing).
    Bytes& Contents(const std::string& path) { return *Storage(path); }
    // Assigns into the existing vector rather than replacing the pointer, so files already open on
    // the path see the new bytes.
    void SetContents(const std::string& path, Bytes bytes) { *Storage(path) = std::move(bytes); }
    // Makes Open fail with this text; an empty text lets it succeed again.
    void SetOpenError(const std::string& text) { open_error_ = text; }
    // The file most recently opened.
    MemoryFile* last_file() const { return last_file_; }

    const char* SystemErrorText() override { return "Unknown error 0"; }
    // The descriptor argument is ignored: paths are keys of the map, not places in a tree.
    File* Open(int, const char* path, int mode) override { return Open(path, mode); }
    // While open_error_ is set every Open fails; truncation clears the shared bytes, so files
    // already open on the path see them emptied too.
    File* Open(const char* path, int mode) override {
        if (!open_error_.empty()) {
            SetError(String(open_error_.c_str()));
            return nullptr;
        }
        std::shared_ptr<Bytes> bytes = Storage(path);
        if ((mode & kOpenTruncate) != 0) bytes->clear();
        last_file_ = new MemoryFile(this, path, bytes);
        return last_file_;
    }
    // Forgets the file before the base class removes it, so last_file() never returns a removed
    // file.
    void RemoveFile(File* file) override {
        if (file == last_file_) last_file_ = nullptr;
        FileManager::RemoveFile(file);
    }
    // The cast holds only for files made by this manager's Open, which are all MemoryFile.
    bool Deactivate(File* file) override {
        static_cast<MemoryFile*>(file)->Park();
        return true;
    }

    // Locks are never granted, so the code under test takes its lock-failure path.
    std::int32_t Lock(int, const char*) override { return kLockError; }
    std::int32_t Lock(const char*) override { return kLockError; }
    std::int32_t Lock_Valid(int, const char*) override { return kLockInvalid; }
    std::int32_t Lock_Valid(const char*) override { return kLockInvalid; }
    bool Lock_Delete(int, const char*) override { return false; }
    bool Lock_Delete(const char*) override { return false; }
    bool Delete(int, const char*) override { return false; }
    // Erasing the entry leaves files already open with their bytes through their own pointer; a
    // later Open on the path starts from empty bytes.
    bool Delete(const char* path) override { return files_.erase(path) != 0; }
    bool Copy(int, const char*, int, const char*) override { return false; }
    bool Copy(const char*, const char*) override { return false; }
    bool Rename(int, const char*, int, const char*) override { return false; }
    bool Rename(const char*, const char*) override { return false; }
    bool TouchFile(int, const char*) override { return false; }
    bool TouchFile(const char*) override { return false; }
    bool Exists(int, const char*, bool&) override { return false; }
    // True for any path once Contents, SetContents or Open has touched it, even when its bytes are
    // empty.
    bool Exists(const char* path, bool& exists) override {
        exists = files_.count(path) != 0;
        return true;
    }
    bool Size(int, const char*, std::int64_t&) override { return false; }
    bool Size(const char*, std::int64_t&) override { return false; }
    bool IsDirectory(int, const char*, bool&) override { return false; }
    bool IsDirectory(const char*, bool&) override { return false; }
    bool SetTime(int, const char*, std::int64_t) override { return false; }
    bool SetTime(const char*, std::int64_t) override { return false; }
    bool Time(int, const char*, std::int64_t&) override { return false; }
    bool Time(const char*, std::int64_t&) override { return false; }
    bool MakeDirectory(int, const char*) override { return false; }
    bool MakeDirectory(const char*) override { return false; }
    bool RemoveDirectory(int, const char*) override { return false; }
    bool RemoveDirectory(const char*) override { return false; }
    bool MakeSymbolicLink(int, const char*, int, const char*) override { return false; }
    bool MakeSymbolicLink(const char*, const char*) override { return false; }
    bool Mode(int, const char*, std::int32_t&) override { return false; }
    bool Mode(const char*, std::int32_t&) override { return false; }
    bool ChangeMode(int, const char*, std::int32_t) override { return false; }
    bool ChangeMode(const char*, std::int32_t) override { return false; }
    File* MakeTemporary(int, const char*, const char*, char**, int) override { return nullptr; }
    File* MakeTemporary(const char*, char**, int) override { return nullptr; }
    File* MakeTemporary(int, const char*, char**, int) override { return nullptr; }
    bool Listing(int, const char*, List<String>*) override { return false; }
    char PathSeparator() override { return '/'; }
    char* NormalizePath(std::int32_t, const char*, std::int32_t*, std::int32_t*) override {
        return nullptr;
    }

   private:
    // Creates an empty entry on first use, which is why Contents on an unknown path makes it
    // exist.
    std::shared_ptr<Bytes> Storage(const std::string& path) {
        std::shared_ptr<Bytes>& bytes = files_[path];
        if (!bytes) bytes = std::make_shared<Bytes>();
        return bytes;
    }

    std::map<std::string, std::shared_ptr<Bytes>> files_;
    std::string open_error_;
    // Not owned here; cleared by RemoveFile.
    MemoryFile* last_file_ = nullptr;
};
