// Win32FileManager: lock files. Whoever moves a file into place at path P holds the lock named
// by P until the file is deleted. The file holds its owner's record "pid!tid:identity", so that
// waiters can tell a live owner from a dead one, or an expired lock of another identity, and
// take the lock over.
//
// A lock file is removed (taken over or released) only by whoever holds its removal guard: an
// exclusive byte-range lock, far past the record, on the file itself, taken through a handle
// opened at P, and then only when P still names that file. Moves into P never replace a file,
// so while the guard is held P keeps naming the file: a take-over removes exactly the file it
// judged stale, never one moved in after that file was released or taken over, and nothing is
// ever moved aside and back (which could bring back a released lock or let a second taker in).
//
// A lock is named by P itself: all three operations refuse a symbolic link at P. Followed by one
// and not by another, a lock taken at the link's target would be released by deleting the link,
// and stay held for ever.
#include <limits.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/Configuration.h"
#include "core/MD5.h"
#include "core/ZirkApplication.h"
#include "core/win32/Win32FileManager.h"
#include "platform/WinError.h"
#include "platform/WinFile.h"
#include "platform/WinFileAt.h"
#include "platform/WinSystem.h"

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr int kRecordLimit = 511;
constexpr std::uint64_t kTicksPerSecond = 10000000;
// Used when the host supplies no configuration object.
constexpr std::int32_t kDefaultLockInterval = 100;
constexpr std::int32_t kDefaultLockRetryTime = 0;
// The removal guard's byte: at offset 0x7FFFFFFF00000000, where no record reaches.
constexpr DWORD kGuardOffsetHigh = 0x7FFFFFFF;
constexpr DWORD kGuardLength = 1;
// Milliseconds between attempts at a guard that another process holds (it holds it briefly).
constexpr DWORD kGuardRetryInterval = 1;
constexpr const char* kLockThroughLink = "The specified path names a symbolic link";
// The most a temporary's name adds to the part that names its lock: '.', the digest, '.', and two
// 32-bit numbers joined by '.'.
constexpr std::size_t kTemporarySuffixLimit = 1 + MD5::kHexSize + 1 + 10 + 1 + 10;
// The part of a long lock name a temporary keeps, before '.' and the digest of the whole name.
constexpr std::size_t kKeptOfLongName = NAME_MAX - kTemporarySuffixLimit - 1 - MD5::kHexSize;

// A decimal number as the C library reads one: leading blanks and a sign allowed, reading stops
// at the first non-digit, 0 without digits. Wraps like an unsigned conversion.
std::uint32_t ParseDecimal(const char* text) {
    while (*text != '\0' && std::isspace(static_cast<unsigned char>(*text))) text++;
    bool negative = *text == '-';
    if (*text == '-' || *text == '+') text++;
    std::uint32_t value = 0;
    while (*text >= '0' && *text <= '9')
        value = value * 10 + static_cast<std::uint32_t>(*text++ - '0');
    return negative ? 0u - value : value;
}

std::uint64_t Ticks(const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

bool IsNotFound(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// True when the system knows no process of this id. A process that exists but may not be
// opened (access denied) is alive.
bool ProcessIsGone(std::uint32_t process_id) {
    HANDLE process = OpenProcess(STANDARD_RIGHTS_REQUIRED, FALSE, process_id);
    if (process != nullptr) {
        CloseHandle(process);
        return false;
    }
    return GetLastError() != ERROR_ACCESS_DENIED;
}

// The part of a temporary's name that names its lock: the lock's name; for a name so long that
// the temporary's would pass what a directory entry takes, its first bytes, '.' and the digest
// of the whole name. Every taker of one lock uses the same part, whatever its numbers.
String TemporaryStem(const std::string& name) {
    if (name.size() + kTemporarySuffixLimit <= NAME_MAX) return String(name.c_str());
    unsigned char digest[MD5::kDigestSize];
    char hex[MD5::kHexSize];
    MD5::Digest(name.data(), name.size(), digest);
    MD5::ToHex(digest, hex);
    String stem(name.data(), static_cast<int>(kKeptOfLongName));
    stem += '.';
    stem.Append(hex, MD5::kHexSize);
    return stem;
}

// The process id of a temporary's name after its "<stem>.<digest>." part: "<pid>.<tid>", two
// decimal numbers of 32 bits; 0 for any other text.
std::uint32_t TemporaryProcessId(const char* rest) {
    std::uint64_t numbers[2] = {0, 0};
    for (int part = 0; part < 2; part++) {
        const char* digits = rest;
        while (*rest >= '0' && *rest <= '9' && rest - digits < 10) {
            numbers[part] = numbers[part] * 10 + static_cast<std::uint64_t>(*rest++ - '0');
        }
        if (rest == digits || numbers[part] > 0xFFFFFFFFu) return 0;
        if (*rest != (part == 0 ? '.' : '\0')) return 0;
        rest++;
    }
    return static_cast<std::uint32_t>(numbers[0]);
}

// Removes the temporaries "<stem>.<digest>.<pid>.<tid>" of the lock at |place| that takers of
// this identity (this host: the digest is the caller's) left behind when they were killed while
// waiting: those whose process is gone. A temporary lives only while its taker waits, so one
// without a process guards nothing, and nobody else would ever remove it. The caller's own
// process is alive; other identities' processes cannot be judged from here.
void RemoveAbandonedTemporaries(const BeneathPlace& place, const String& stem, const char* hex,
                                std::uint32_t own_process) {
    String prefix(stem);
    prefix += '.';
    prefix.Append(hex, MD5::kHexSize);
    prefix += '.';
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileAt(place.parent, ".", &entry);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        const char* name = entry.cFileName;
        if (std::strncmp(name, prefix.Text(), static_cast<size_t>(prefix.Length())) != 0) continue;
        std::uint32_t process_id = TemporaryProcessId(name + prefix.Length());
        if (process_id == 0 || process_id == own_process || !ProcessIsGone(process_id)) continue;
        DeleteFileAt(place.parent, name);
    } while (FindNextFileA(find, &entry));
    FindClose(find);
}

}  // namespace

struct Win32FileManager::LockSnapshot {
    BY_HANDLE_FILE_INFORMATION info;
    char record[kRecordLimit + 1];
    DWORD record_length;

    bool SameFileAs(const LockSnapshot& other) const {
        return info.dwVolumeSerialNumber == other.info.dwVolumeSerialNumber &&
               info.nFileIndexHigh == other.info.nFileIndexHigh &&
               info.nFileIndexLow == other.info.nFileIndexLow &&
               Ticks(info.ftLastWriteTime) == Ticks(other.info.ftLastWriteTime) &&
               record_length == other.record_length &&
               std::memcmp(record, other.record, record_length) == 0;
    }
};

std::int32_t Win32FileManager::LockSetting(std::uint32_t id, std::int32_t fallback) {
    Configuration* configuration = application_->GetConfiguration();
    return configuration != nullptr ? configuration->GetInteger(id) : fallback;
}

bool Win32FileManager::ReadLockFile(const BeneathPlace& path, LockSnapshot* snapshot) {
    if (!RequestHandles(1)) return false;
    HANDLE handle =
        CreateFileAt(path.parent, path.name.c_str(), GENERIC_READ, nullptr, OPEN_EXISTING);
    if (handle == INVALID_HANDLE_VALUE) return FailWithSystemError();
    bool ok = ReadLockSnapshot(handle, snapshot);
    CloseHandle(handle);
    return ok;
}

bool Win32FileManager::ReadLockSnapshot(void* handle, LockSnapshot* snapshot) {
    bool ok = GetFileInformationByHandle(handle, &snapshot->info) &&
              ReadFile(handle, snapshot->record, kRecordLimit, &snapshot->record_length, nullptr);
    if (!ok) return FailWithSystemError();
    snapshot->record[snapshot->record_length] = '\0';
    return true;
}

void* Win32FileManager::GuardLockFile(const BeneathPlace& path, bool* named) {
    *named = false;
    if (!RequestHandles(1)) return INVALID_HANDLE_VALUE;
    HANDLE handle = CreateFileAt(path.parent, path.name.c_str(), GENERIC_READ | GENERIC_WRITE,
                                 nullptr, OPEN_EXISTING);
    if (handle == INVALID_HANDLE_VALUE) {
        FailWithSystemError();
        return INVALID_HANDLE_VALUE;
    }
    OVERLAPPED guard = {};
    guard.OffsetHigh = kGuardOffsetHigh;
    BY_HANDLE_FILE_INFORMATION info;
    bool held = false;
    for (;;) {
        held = LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                          kGuardLength, 0, &guard) != 0;
        if (held || GetLastError() != ERROR_LOCK_VIOLATION || application_->IsTimedOut()) break;
        ::Sleep(kGuardRetryInterval);
    }
    if (!held || !GetFileInformationByHandle(handle, &info)) {
        FailWithSystemError();
        CloseHandle(handle);
        return INVALID_HANDLE_VALUE;
    }
    // The file cannot go away while the handle is open, so its number names no other file; the
    // path lies where it was opened a moment ago, on the same volume.
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    bool is_directory = false;
    *named = GetFileIdentityAt(path.parent, path.name.c_str(), &device, &file, &is_directory) &&
             file == ((static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
    return handle;
}

std::int32_t Win32FileManager::JudgeLock(const BeneathPlace& path, LockSnapshot* snapshot) {
    if (!ReadLockFile(path, snapshot)) return kLockInvalid;
    char* record = snapshot->record;
    char* colon = std::strchr(record, ':');
    const char* identity = nullptr;
    char text[kRecordLimit + 1];
    std::memcpy(text, record, snapshot->record_length + 1);
    if (colon != nullptr) {
        identity = colon + 1;
        text[colon - record] = '\0';
    }
    char* bang = std::strchr(text, '!');
    std::uint32_t process_id = ParseDecimal(text);
    std::uint32_t thread_id = bang != nullptr ? ParseDecimal(bang + 1) : 0;

    const char* own_identity = application_->LockIdentity();
    if (process_id != 0 && identity != nullptr && own_identity != nullptr &&
        std::strcmp(identity, own_identity) == 0) {
        if (process_id == application_->ProcessID() &&
            (thread_id == 0 || thread_id == application_->ThreadID())) {
            return kLockOwn;
        }
        return ProcessIsGone(process_id) ? kLockStale : kLockValid;
    }
    int timeout = application_->LockTimeout();
    if (timeout <= 0) return kLockValid;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    std::uint64_t written = Ticks(snapshot->info.ftLastWriteTime);
    // A lock written "in the future" (clocks that disagree) is as fresh as can be.
    std::uint64_t age = Ticks(now) > written ? (Ticks(now) - written) / kTicksPerSecond : 0;
    return age >= static_cast<std::uint64_t>(timeout) ? kLockStale : kLockValid;
}

std::int32_t Win32FileManager::Lock_Valid(const char* path) {
    BeneathPlace place;
    return PlaceOfPath(path, &place) ? Lock_Valid(place) : (FailWithSystemError(), kLockInvalid);
}

bool Win32FileManager::RefuseLockLink(const BeneathPlace& path) {
    DWORD attributes = GetFileAttributesAt(path.parent, path.name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        return false;
    }
    SetErrorText(kLockThroughLink);
    return true;
}

std::int32_t Win32FileManager::Lock_Valid(const BeneathPlace& path) {
    if (RefuseLockLink(path)) return kLockInvalid;
    LockSnapshot snapshot;
    return JudgeLock(path, &snapshot);
}

bool Win32FileManager::TakeOverStaleLock(const BeneathPlace& path, const LockSnapshot& judged) {
    bool named = false;
    HANDLE handle = GuardLockFile(path, &named);
    if (handle == INVALID_HANDLE_VALUE) return IsNotFound(GetLastError());
    // Judged and guarded must be one file: between judging and guarding, P may have been taken
    // over, released and taken again.
    LockSnapshot guarded;
    bool removed_or_changed = true;
    if (named && ReadLockSnapshot(handle, &guarded) && guarded.SameFileAs(judged)) {
        removed_or_changed =
            DeleteFileAt(path.parent, path.name.c_str()) || IsNotFound(GetLastError());
        if (!removed_or_changed) FailWithSystemError();
    }
    CloseHandle(handle);
    return removed_or_changed;
}

bool Win32FileManager::RemoveLockFile(const BeneathPlace& path) {
    bool named = false;
    HANDLE handle = GuardLockFile(path, &named);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (IsNotFound(error)) return true;
        // A link put in the file's place meanwhile is no lock file: it stays.
        if (error == ERROR_CANT_RESOLVE_FILENAME) return false;
        // A file that cannot be guarded (no write permission, not a file, ...) is deleted as it
        // stands, or fails with the system's reason.
        return DeleteFileAt(path.parent, path.name.c_str()) || IsNotFound(GetLastError());
    }
    // No longer at P: it went (released or taken over) while this call waited for the guard.
    bool removed =
        !named || DeleteFileAt(path.parent, path.name.c_str()) || IsNotFound(GetLastError());
    CloseHandle(handle);
    return removed;
}

std::int32_t Win32FileManager::Lock(const char* path) {
    BeneathPlace place;
    return PlaceOfPath(path, &place) ? Lock(place) : (FailWithSystemError(), kLockError);
}

std::int32_t Win32FileManager::Lock(const BeneathPlace& path) {
    if (!RequestHandles(1) || RefuseLockLink(path)) return kLockError;
    // A directory never becomes a lock file: waiting on it would last until the time-out.
    DWORD attributes = GetFileAttributesAt(path.parent, path.name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        SetErrorText("Is a directory");
        return kLockError;
    }
    const char* identity = application_->LockIdentity();
    if (identity == nullptr) identity = "";
    std::uint32_t process_id = application_->ProcessID();
    std::uint32_t thread_id = application_->ThreadID();
    unsigned char digest[MD5::kDigestSize];
    char hex[MD5::kHexSize];
    MD5::Digest(identity, std::strlen(identity), digest);
    MD5::ToHex(digest, hex);

    const String stem = TemporaryStem(path.name);
    String temporary(stem);
    temporary += '.';
    temporary.Append(hex, MD5::kHexSize);
    char numbers[32];
    std::snprintf(numbers, sizeof numbers, ".%u.%u", process_id, thread_id);
    temporary += numbers;
    String record;
    std::snprintf(numbers, sizeof numbers, "%u!%u:", process_id, thread_id);
    record.Assign(numbers);
    record += identity;

    HANDLE handle = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 2 && handle == INVALID_HANDLE_VALUE; attempt++) {
        handle = CreateFileAt(path.parent, temporary.Text(), GENERIC_READ | GENERIC_WRITE, nullptr,
                              CREATE_NEW);
        if (handle != INVALID_HANDLE_VALUE) break;
        DWORD error = GetLastError();
        FailWithSystemError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
            // A leftover of this very thread (the name holds its identity, process and thread),
            // from an interrupted earlier call: it guards nothing.
            if (attempt == 0) DeleteFileAt(path.parent, temporary.Text());
            continue;
        }
        DeleteFileAt(path.parent, temporary.Text());
        return kLockError;
    }
    if (handle == INVALID_HANDLE_VALUE) return kLockError;
    DWORD written = 0;
    bool wrote =
        WriteFile(handle, record.Text(), static_cast<DWORD>(record.Length()), &written, nullptr) &&
        written == static_cast<DWORD>(record.Length());
    if (!wrote) FailWithSystemError();
    CloseHandle(handle);
    if (!wrote) {
        DeleteFileAt(path.parent, temporary.Text());
        return kLockError;
    }

    bool swept = false;
    for (;;) {
        if (application_->IsTimedOut()) {
            DeleteFileAt(path.parent, temporary.Text());
            SetErrorText("Timed out waiting for lock");
            return kLockTimedOut;
        }
        if (MoveFileAt(path.parent, temporary.Text(), path.parent, path.name.c_str(), 0)) {
            return kLockTaken;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            // The move fails for good (no permission, missing directory, ...): waiting on it
            // would spin until the application times out.
            FailWithSystemError();
            DeleteFileAt(path.parent, temporary.Text());
            return kLockError;
        }
        // Once per call, on the first wait: takers killed while waiting leave their temporaries.
        if (!swept) {
            swept = true;
            if (RequestHandles(1)) RemoveAbandonedTemporaries(path, stem, hex, process_id);
        }
        LockSnapshot snapshot;
        switch (JudgeLock(path, &snapshot)) {
            case kLockStale:
                // A stale file that cannot be guarded or deleted is waited on as a valid lock.
                if (!TakeOverStaleLock(path, snapshot)) {
                    ::Sleep(static_cast<DWORD>(
                        LockSetting(SETTING_LOCK_INTERVAL, kDefaultLockInterval)));
                }
                break;
            case kLockInvalid:
                // Gone meanwhile: try again at once. A link put in its place: refused, as at the
                // start. Unreadable: wait as for a valid lock.
                if (IsNotFound(GetLastError())) break;
                if (RefuseLockLink(path)) {
                    DeleteFileAt(path.parent, temporary.Text());
                    return kLockError;
                }
                ::Sleep(
                    static_cast<DWORD>(LockSetting(SETTING_LOCK_INTERVAL, kDefaultLockInterval)));
                break;
            case kLockOwn:
                DeleteFileAt(path.parent, temporary.Text());
                SetErrorText("Possible deadlock detected");
                return kLockDeadlock;
            default:
                ::Sleep(
                    static_cast<DWORD>(LockSetting(SETTING_LOCK_INTERVAL, kDefaultLockInterval)));
                break;
        }
    }
}

bool Win32FileManager::Lock_Delete(const char* path) {
    BeneathPlace place;
    if (!PlaceOfPath(path, &place)) return FailWithSystemError();
    return Lock_Delete(place);
}

bool Win32FileManager::Lock_Delete(const BeneathPlace& path) {
    if (RefuseLockLink(path)) return false;
    if (RemoveLockFile(path)) return true;
    FailWithSystemError();
    std::int32_t interval = LockSetting(SETTING_LOCK_INTERVAL, kDefaultLockInterval);
    std::int32_t retry_time = LockSetting(SETTING_LOCK_RETRY_TIME, kDefaultLockRetryTime);
    double product = (1000.0 / interval) * retry_time;
    long long attempts = 0;
    if (product >= -2147483648.0 && product <= 2147483647.0) {
        attempts = static_cast<long long>(product) + 1;
    }
    for (long long i = 0; i < attempts; i++) {
        if (application_->IsTimedOut()) break;
        if (RemoveLockFile(path)) return true;
        FailWithSystemError();
        application_->Sleep(interval);
    }
    // The lock file is still there: the caller must not believe it released the lock.
    return false;
}
