/*
 * Implements a file object over a Windows-style handle that can be parked, with its handle closed
 * and its position saved, and later reopened. Every method that needs the handle first calls
 * EnsureHandle, which asks the manager to reactivate a parked file. Transfers loop in pieces of at
 * most 1 GiB. Failures set the file's error text through FailWithSystemError or FailWithText and
 * return -1, false or null. Reopen compares the volume and file index read at construction with
 * those of the newly opened file, then restores the saved position; byte-range locks recorded in
 * locks_ are forgotten whenever the handle closes.
 */
#include "core/win32/Win32File.h"

#include <mutex>

#include "core/FileManager.h"
#include "platform/WinError.h"
#include "platform/WinFile.h"
#include "platform/WinFileAt.h"

namespace {

// ReadFile and WriteFile take 32-bit counts; larger transfers go in pieces of this size.
constexpr std::int64_t kLargestTransfer = 1 << 30;

// Low and High split a 64-bit offset or length into the two 32-bit halves the Win32 calls take.
// Going through uint64_t keeps a negative value's bits, so -1 gives 0xFFFFFFFF in both halves;
// 0x100000005 gives Low 5 and High 1.
DWORD Low(std::int64_t value) { return static_cast<DWORD>(static_cast<std::uint64_t>(value)); }
DWORD High(std::int64_t value) {
    return static_cast<DWORD>(static_cast<std::uint64_t>(value) >> 32);
}

}  // namespace

Win32File::Win32File(FileManager* manager, HANDLE handle, DWORD access, DWORD share_mode,
                     DWORD attributes, const char* path)
    : File(manager, path),
      handle_(handle),
      access_(access),
      share_mode_(share_mode),
      attributes_(attributes) {
    // The identity is read once, from the handle first adopted, so Reopen can compare against it;
    // when it cannot be read, identity_known_ stays false and Reopen skips the comparison.
    identity_known_ = ReadIdentity(&volume_, &index_high_, &index_low_);
}

Win32File::~Win32File() {
    // Unmapping and closing come before RemoveFile, so the file has let go of its view, mapping
    // and handle by the time the manager drops it from its pool.
    Unmap();
    CloseHandleIfOpen();
    if (manager_ != nullptr) manager_->RemoveFile(this);
}

// Writes the three outputs only on success. On failure it sets no error text, so the constructor
// and Reopen can treat an unreadable identity as unknown rather than as an error.
bool Win32File::ReadIdentity(DWORD* volume, DWORD* index_high, DWORD* index_low) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle_, &info)) return false;
    *volume = info.dwVolumeSerialNumber;
    *index_high = info.nFileIndexHigh;
    *index_low = info.nFileIndexLow;
    return true;
}

// A second call leaves the null handle alone but still clears locks_.
void Win32File::CloseHandleIfOpen() {
    if (handle_ != nullptr) {
        CloseHandle(handle_);
        handle_ = nullptr;
    }
    // Closing the handle drops its byte-range locks.
    locks_.clear();
}

// Returns at once when the handle is open. Otherwise the manager's Activate is asked to bring the
// file back, and its failure copies the manager's error. Activate can succeed without giving this
// file a handle; the second null test catches that case.
bool Win32File::EnsureHandle() {
    if (handle_ != nullptr) return true;
    if (manager_ == nullptr || !manager_->Activate(this)) {
        if (manager_ != nullptr) SetError(manager_->Error());
        return false;
    }
    if (handle_ == nullptr) {
        // Parked directly by its user and never reopened.
        FailWithText("The file is parked and must be reopened before use");
        return false;
    }
    return true;
}

void Win32File::FailWithSystemError() {
    // lacked_memory_ is what LackedMemory reports, letting callers tell an out-of-memory failure
    // from other failures.
    lacked_memory_ = GetLastError() == ERROR_NOT_ENOUGH_MEMORY;
    error_.Assign(manager_->SystemErrorText());
}

void Win32File::FailWithText(const char* text) {
    lacked_memory_ = false;
    error_.Assign(text);
}

bool Win32File::OwnerID(std::int32_t& id) { return Ownership(&id, nullptr); }

bool Win32File::GroupID(std::int32_t& id) { return Ownership(nullptr, &id); }

// OwnerID and GroupID share this call because GetFileOwner yields both ids together. Each id is
// copied only to a non-null pointer, so OwnerID writes no group.
bool Win32File::Ownership(std::int32_t* owner_id, std::int32_t* group_id) {
    DWORD owner = 0, group = 0;
    if (!EnsureHandle()) return false;
    if (!GetFileOwner(handle_, &owner, &group)) {
        FailWithSystemError();
        return false;
    }
    if (owner_id != nullptr) *owner_id = static_cast<std::int32_t>(owner);
    if (group_id != nullptr) *group_id = static_cast<std::int32_t>(group);
    return true;
}

std::int64_t Win32File::Read(void* buffer, std::int64_t count) {
    if (!EnsureHandle()) return -1;
    // A negative count reads nothing and returns 0 rather than failing.
    if (count < 0) count = 0;
    // The end was met: at a terminal, a second read would wait for another end of file.
    if (at_end_) return 0;
    // Linux byte-range locks are advisory, so a read never meets a lock violation and needs no
    // lock-and-retry.
    char* out = static_cast<char*>(buffer);
    std::int64_t total = 0;
    while (total < count) {
        // Each piece is the smaller of what remains and 1 GiB, so it fits the DWORD that ReadFile
        // takes. For example, 2.5 GiB goes as 1 GiB, 1 GiB, then 0.5 GiB.
        std::int64_t piece = count - total < kLargestTransfer ? count - total : kLargestTransfer;
        DWORD done = 0;
        if (!ReadFile(handle_, out + total, static_cast<DWORD>(piece), &done, nullptr)) {
            FailWithSystemError();
            return -1;
        }
        // After a short piece the loop stops and returns what was read so far. Each later Read
        // then returns 0 until Seek or Write clears at_end_.
        total += done;
        if (done < piece) {
            // ReadFile stops short only where the system's read answered 0: the end of file.
            at_end_ = true;
            break;
        }
    }
    return total;
}

// A positioned read: each piece carries its own offset in an OVERLAPPED. It neither tests nor sets
// at_end_.
std::int64_t Win32File::ReadAt(void* buffer, std::int64_t count, std::int64_t offset) {
    if (!EnsureHandle()) return -1;
    if (count < 0) count = 0;
    // A negative offset is refused, while a negative count only reads nothing.
    if (offset < 0) {
        FailWithText("Invalid read offset");
        return -1;
    }
    char* out = static_cast<char*>(buffer);
    std::int64_t total = 0;
    while (total < count) {
        std::int64_t piece = count - total < kLargestTransfer ? count - total : kLargestTransfer;
        OVERLAPPED at{};
        // The offset advances with total. Reading 3 GiB at offset 100 asks at 100, then at 100 +
        // 2^30, then at 100 + 2^31.
        at.Offset = Low(offset + total);
        at.OffsetHigh = High(offset + total);
        DWORD done = 0;
        if (!ReadFile(handle_, out + total, static_cast<DWORD>(piece), &done, &at)) {
            // Readers on other threads may fail at the same moment: one text at a time.
            static std::mutex failing;
            std::lock_guard<std::mutex> hold(failing);
            FailWithSystemError();
            return -1;
        }
        total += done;
        // Unlike Read, a short piece leaves at_end_ unchanged, so a later sequential Read still
        // asks the system.
        if (done < piece) break;  // end of file
    }
    return total;
}

std::int64_t Win32File::Write(const void* data, std::int64_t count) {
    if (!EnsureHandle()) return -1;
    if (count < 0) count = 0;
    const char* in = static_cast<const char*>(data);
    std::int64_t total = 0;
    while (total < count) {
        std::int64_t piece = count - total < kLargestTransfer ? count - total : kLargestTransfer;
        DWORD done = 0;
        if (!WriteFile(handle_, in + total, static_cast<DWORD>(piece), &done, nullptr)) {
            FailWithSystemError();
            return -1;
        }
        // When WriteFile succeeds but writes fewer bytes than asked, the loop sends the rest again
        // from in + total.
        total += done;
    }
    // A successful write clears at_end_, even a write of 0 bytes, so a later Read asks the system
    // again.
    at_end_ = false;
    return total;
}

std::int64_t Win32File::Seek(std::int64_t offset) {
    if (!EnsureHandle()) return -1;
    // at_end_ is cleared before the move, so it is cleared even when the move fails.
    at_end_ = false;
    // The high half goes in by pointer, and SetFilePointer writes the new position's high half
    // back into it; the result is rebuilt from both halves.
    LONG high = static_cast<LONG>(High(offset));
    DWORD low = SetFilePointer(handle_, static_cast<LONG>(Low(offset)), &high, FILE_BEGIN);
    // INVALID_SET_FILE_POINTER can also be the low half of a real position, so only a nonzero last
    // error marks a failure.
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) {
        FailWithSystemError();
        return -1;
    }
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<DWORD>(high)) << 32) |
                                     low);
}

std::int64_t Win32File::Tell() {
    if (!EnsureHandle()) return -1;
    LONG high = 0;
    // A move of zero from the current position reads the position without changing it.
    DWORD low = SetFilePointer(handle_, 0, &high, FILE_CURRENT);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) {
        FailWithSystemError();
        return -1;
    }
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<DWORD>(high)) << 32) |
                                     low);
}

std::int64_t Win32File::Length() {
    if (!EnsureHandle()) return -1;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle_, &size)) {
        FailWithSystemError();
        return -1;
    }
    return size.QuadPart;
}

// Asks the open handle, so the answer is about the file actually opened, whatever its path names
// now.
bool Win32File::IsDirectory(bool& is_directory) {
    if (!EnsureHandle()) return false;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle_, &info)) {
        FailWithSystemError();
        return false;
    }
    is_directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return true;
}

bool Win32File::Lock(int kind, std::int64_t offset, std::int64_t length) {
    if (!EnsureHandle()) return false;
    OVERLAPPED overlapped = {};
    overlapped.Offset = Low(offset);
    overlapped.OffsetHigh = High(offset);
    // Only kLockExclusive asks for an exclusive range; any other kind gives a shared one. The
    // flags lack LOCKFILE_FAIL_IMMEDIATELY, so a conflicting range makes the call wait.
    DWORD flags = kind == kLockExclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0;
    if (!LockFileEx(handle_, flags, 0, Low(length), High(length), &overlapped)) {
        FailWithSystemError();
        return false;
    }
    // The range is recorded only after LockFileEx succeeds, so HoldsLocks reflects granted ranges.
    locks_.emplace_back(offset, length);
    return true;
}

bool Win32File::Release(std::int64_t offset, std::int64_t length) {
    if (!EnsureHandle()) return false;
    if (!UnlockFile(handle_, Low(offset), High(offset), Low(length), High(length))) {
        FailWithSystemError();
        return false;
    }
    // Only the first record with the same offset and length is erased. Locking one range twice
    // leaves the second record, and a range that was never recorded is unlocked without touching
    // locks_.
    for (auto it = locks_.begin(); it != locks_.end(); ++it) {
        if (it->first == offset && it->second == length) {
            locks_.erase(it);
            break;
        }
    }
    return true;
}

const void* Win32File::Map(std::int64_t offset, std::int64_t length) {
    // Any earlier view is dropped first, so the file holds at most one mapping at a time.
    Unmap();
    if (!EnsureHandle()) return nullptr;
    // -1 maps the whole file. If Length fails, its -1 is caught by the next test, which returns
    // null and keeps Length's error text.
    if (length == -1) length = Length();
    if (length < 0) return nullptr;
    if (offset < 0) {
        FailWithText("Invalid mapping offset");
        return nullptr;
    }
    // Maximum size zero makes the mapping cover the whole file; only the view is limited to offset
    // and length.
    mapping_ = CreateFileMappingA(handle_, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping_ == nullptr) {
        FailWithSystemError();
        return nullptr;
    }
    view_ = MapViewOfFile(mapping_, FILE_MAP_READ, High(offset), Low(offset),
                          static_cast<SIZE_T>(length));
    if (view_ == nullptr) {
        FailWithSystemError();
        // The mapping is closed here, so a failed view leaves neither handle behind.
        CloseHandle(mapping_);
        mapping_ = nullptr;
        return nullptr;
    }
    return view_;
}

void Win32File::Unmap() {
    if (view_ != nullptr) {
        UnmapViewOfFile(view_);
        view_ = nullptr;
    }
    if (mapping_ != nullptr) {
        CloseHandle(mapping_);
        mapping_ = nullptr;
    }
}

void Win32File::ReleaseMapped(std::int64_t offset, std::int64_t length) {
    if (view_ == nullptr || offset < 0 || length <= 0) return;
    // Only a working-set hint: a range the view does not hold is simply refused.
    VirtualUnlock(static_cast<const char*>(view_) + offset, static_cast<SIZE_T>(length));
}

bool Win32File::Reopen(String& error) {
    if (handle_ != nullptr) return true;
    // A file adopted with a root is reopened by walking from that root's descriptor. Others open
    // path_ again with their recorded access, sharing and attributes, using OPEN_EXISTING so that
    // a reopen never creates a file.
    HANDLE handle = root_ != nullptr ? ReopenFileBeneath(*root_, below_.c_str(), access_)
                                     : CreateFileA(path_, access_, share_mode_, nullptr,
                                                   OPEN_EXISTING, attributes_, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error.Assign(manager_->SystemErrorText());
        return false;
    }
    handle_ = handle;
    DWORD volume = 0;
    DWORD index_high = 0;
    DWORD index_low = 0;
    // An identity that cannot be read is accepted. Only a readable identity that differs is
    // refused, and then the new handle is closed, so the file stays parked.
    if (identity_known_ && ReadIdentity(&volume, &index_high, &index_low) &&
        (volume != volume_ || index_high != index_high_ || index_low != index_low_)) {
        CloseHandleIfOpen();
        error.Assign("The file was replaced by another file while it was parked");
        return false;
    }
    // A new handle already stands at position 0, so 0 needs no move.
    if (saved_position_ != 0) {
        LONG high = static_cast<LONG>(High(saved_position_));
        DWORD low =
            SetFilePointer(handle_, static_cast<LONG>(Low(saved_position_)), &high, FILE_BEGIN);
        if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) {
            // The error text is taken before CloseHandleIfOpen runs, so the close cannot replace
            // the failure being reported.
            error.Assign(manager_->SystemErrorText());
            CloseHandleIfOpen();
            return false;
        }
    }
    return true;
}

void Win32File::Park() {
    if (handle_ == nullptr) return;
    LONG high = 0;
    // The position is read before the handle closes so that Reopen can restore it; if it cannot be
    // read, 0 is stored and the file reopens at its start. Parking also drops every byte-range
    // lock, through CloseHandleIfOpen.
    DWORD low = SetFilePointer(handle_, 0, &high, FILE_CURRENT);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) {
        saved_position_ = 0;
    } else {
        saved_position_ = static_cast<std::int64_t>(
            (static_cast<std::uint64_t>(static_cast<DWORD>(high)) << 32) | low);
    }
    // The view, if any, stays valid: it does not depend on the handle.
    CloseHandleIfOpen();
}
