// Win32File: an open file of Win32FileManager, over the platform's Windows-style file calls.
// Every operation that needs the handle first reactivates a parked file through the manager.
// The file remembers which file it opened (device and inode), so that a reopen after parking
// refuses a different file put at the same path meanwhile.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/File.h"
#include "platform/WinTypes.h"

class BeneathRoot;

class Win32File : public File {
   public:
    // Takes over `handle`, opened with `access`, `share_mode` and `attributes`.
    Win32File(FileManager* manager, HANDLE handle, DWORD access, DWORD share_mode, DWORD attributes,
              const char* path);
    ~Win32File() override;

    bool OwnerID(std::int32_t& id) override;
    bool GroupID(std::int32_t& id) override;
    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t ReadAt(void* buffer, std::int64_t count, std::int64_t offset) override;
    std::int64_t Write(const void* data, std::int64_t count) override;
    using File::Write;
    std::int64_t Seek(std::int64_t offset) override;
    std::int64_t Tell() override;
    std::int64_t Length() override;
    bool IsDirectory(bool& is_directory) override;
    bool Lock(int kind, std::int64_t offset, std::int64_t length) override;
    void Unmap() override;
    void ReleaseMapped(std::int64_t offset, std::int64_t length) override;
    bool Release(std::int64_t offset, std::int64_t length) override;
    const void* Map(std::int64_t offset, std::int64_t length) override;
    bool Reopen(String& error) override;
    void Park() override;
    bool HoldsLocks() const override { return !locks_.empty(); }
    bool LackedMemory() const override { return lacked_memory_; }

    bool IsParked() const { return handle_ == nullptr; }
    // Reopens from `root`'s descriptor along `below`, refusing any link on the way, instead of
    // opening the path again. `root` must outlive the file.
    void ReopenBeneath(const BeneathRoot* root, std::string below) {
        root_ = root;
        below_ = std::move(below);
    }

   private:
    // Reactivates a parked file; false with the manager's error text when that fails.
    bool EnsureHandle();
    // The file's owner and group ids into whichever pointer is not null.
    bool Ownership(std::int32_t* owner_id, std::int32_t* group_id);
    // Takes the manager's system error text as the file's error text, and notes whether the
    // failure was a lack of memory.
    void FailWithSystemError();
    void FailWithText(const char* text);
    void CloseHandleIfOpen();
    // Reads the identity of the open file; false when it cannot be read.
    bool ReadIdentity(DWORD* volume, DWORD* index_high, DWORD* index_low);

    HANDLE handle_;
    HANDLE mapping_ = nullptr;
    const void* view_ = nullptr;
    DWORD access_;
    DWORD share_mode_;
    DWORD attributes_;
    std::int64_t saved_position_ = 0;
    bool identity_known_ = false;
    bool lacked_memory_ = false;  // the last failure was ERROR_NOT_ENOUGH_MEMORY
    // A read met the end of the file: Read answers 0 without asking the system again until the
    // file is positioned or written (as a C stream's end-of-file stays until fseek).
    bool at_end_ = false;
    DWORD volume_ = 0;
    DWORD index_high_ = 0;
    DWORD index_low_ = 0;
    std::vector<std::pair<std::int64_t, std::int64_t>> locks_;  // offset, length
    const BeneathRoot* root_ = nullptr;
    std::string below_;
};
