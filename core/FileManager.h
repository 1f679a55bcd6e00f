// FileManager: every file operation of the system, and a pool that bounds the number of
// operating-system handles held open at once by parking (closing) the files opened longest ago
// and reopening them at their old position when they are used again.
//
// Operations come in pairs: a relative form (location, path) resolves the path inside the
// configured data, script or temporary directory, refuses a path that leaves it, and runs the
// absolute form, which takes its path as it is. No operation throws; each returns its result and
// on failure leaves a message in the manager's error text. The manager's lists do not own their
// files; every file is destroyed before its manager. A manager is used from one thread.
#pragma once

#include <cstdint>

#include "core/FilePoolList.h"
#include "core/List.h"
#include "core/String.h"

class File;
class ZirkApplication;

class FileManager {
   public:
    // Open mode bits of Open and MakeTemporary.
    static constexpr int kOpenRead = 0x01;
    static constexpr int kOpenWrite = 0x02;
    static constexpr int kOpenCreate = 0x04;     // create the file when it is missing
    static constexpr int kOpenTruncate = 0x08;   // cut the file to length 0
    static constexpr int kOpenAppend = 0x10;     // position at the end once, after opening
    static constexpr int kOpenExclusive = 0x20;  // create; fail when the file exists
    static constexpr int kOpenUnmanaged = 0x40;  // not registered with the handle pool
    static constexpr int kOpenMustExist = 0x80;  // open only an existing file
    static constexpr int kOpenPrivate = 0x100;   // a file created now is its owner's alone
    // MakeTemporary: a work file to replace the file the prefix names (platform/WorkFileAt.h):
    // hidden beside it under a name of its own, locked while open, given that file's mode.
    static constexpr int kOpenReplacing = 0x200;

    // Locations of the relative forms.
    static constexpr int kLocationData = 0;
    static constexpr int kLocationScript = 1;
    static constexpr int kLocationTemporary = 2;

    // Results of Lock.
    static constexpr int kLockTaken = 0;
    static constexpr int kLockTimedOut = 1;
    static constexpr int kLockError = 2;
    static constexpr int kLockDeadlock = 3;
    // Results of Lock_Valid.
    static constexpr int kLockValid = 0;
    static constexpr int kLockStale = 1;
    static constexpr int kLockInvalid = 2;
    static constexpr int kLockOwn = 3;

    // Whether a path names a directory rather than a file: its last component (after the last
    // "/" or "\\") is empty, "." or "..".
    static bool EndsInDirectory(const char* path);

    explicit FileManager(ZirkApplication* application);
    virtual ~FileManager();
    FileManager(const FileManager&) = delete;
    FileManager& operator=(const FileManager&) = delete;

    // The text of the last operating-system error.
    virtual const char* SystemErrorText() = 0;

    virtual File* Open(int location, const char* path, int mode) = 0;
    virtual File* Open(const char* path, int mode) = 0;

    // Lock files: see kLock* for the results.
    virtual std::int32_t Lock(int location, const char* path) = 0;
    virtual std::int32_t Lock(const char* path) = 0;
    virtual std::int32_t Lock_Valid(int location, const char* path) = 0;
    virtual std::int32_t Lock_Valid(const char* path) = 0;
    virtual bool Lock_Delete(int location, const char* path) = 0;
    virtual bool Lock_Delete(const char* path) = 0;

    virtual bool Delete(int location, const char* path) = 0;
    virtual bool Delete(const char* path) = 0;
    // Copies, replacing an existing target.
    virtual bool Copy(int from_location, const char* from, int to_location, const char* to) = 0;
    virtual bool Copy(const char* from, const char* to) = 0;
    // Moves, replacing an existing target.
    virtual bool Rename(int from_location, const char* from, int to_location, const char* to) = 0;
    virtual bool Rename(const char* from, const char* to) = 0;
    // Creates the file when missing and sets its access and modification times to now.
    virtual bool TouchFile(int location, const char* path) = 0;
    virtual bool TouchFile(const char* path) = 0;
    virtual bool Exists(int location, const char* path, bool& exists) = 0;
    virtual bool Exists(const char* path, bool& exists) = 0;
    virtual bool Size(int location, const char* path, std::int64_t& size) = 0;
    virtual bool Size(const char* path, std::int64_t& size) = 0;
    virtual bool IsDirectory(int location, const char* path, bool& is_directory) = 0;
    virtual bool IsDirectory(const char* path, bool& is_directory) = 0;
    // Times are whole seconds since 1970-01-01 00:00 UTC. SetTime sets access and modification
    // time; Time gives the modification time.
    virtual bool SetTime(int location, const char* path, std::int64_t seconds) = 0;
    virtual bool SetTime(const char* path, std::int64_t seconds) = 0;
    virtual bool Time(int location, const char* path, std::int64_t& seconds) = 0;
    virtual bool Time(const char* path, std::int64_t& seconds) = 0;
    virtual bool MakeDirectory(int location, const char* path) = 0;
    virtual bool MakeDirectory(const char* path) = 0;
    virtual bool RemoveDirectory(int location, const char* path) = 0;
    virtual bool RemoveDirectory(const char* path) = 0;
    virtual bool MakeSymbolicLink(int target_location, const char* target, int link_location,
                                  const char* link) = 0;
    virtual bool MakeSymbolicLink(const char* target, const char* link) = 0;
    // Permission bits in the octal convention; 020000 is added when the name leads to a device,
    // FIFO or socket (also through a symbolic link), else 0120000 when it is a symbolic link.
    virtual bool Mode(int location, const char* path, std::int32_t& mode) = 0;
    virtual bool Mode(const char* path, std::int32_t& mode) = 0;
    virtual bool ChangeMode(int location, const char* path, std::int32_t mode) = 0;
    virtual bool ChangeMode(const char* path, std::int32_t mode) = 0;
    // A new file named prefix + '.' + a hexadecimal counter, the first such name not taken;
    // `*name` receives the name in a new block (array new) that the caller deletes. With
    // kOpenReplacing in `mode` the prefix names a file to be replaced and the new file is a work
    // file for it instead (platform/WorkFileAt.h); `*name` is then the prefix's directory part
    // followed by the work file's name.
    virtual File* MakeTemporary(int location, const char* directory, const char* prefix,
                                char** name, int mode) = 0;
    virtual File* MakeTemporary(const char* prefix, char** name, int mode) = 0;
    virtual File* MakeTemporary(int location, const char* prefix, char** name, int mode) = 0;
    // Appends a new String per directory entry to `names` (the caller owns them).
    virtual bool Listing(int location, const char* path, List<String>* names) = 0;

    virtual const String& Error() const;
    virtual void SetError(const String& error);
    virtual char PathSeparator() = 0;
    // The normalised relative form of `path` in a new block owned by the caller; the first
    // argument is not used.
    virtual char* NormalizePath(std::int32_t unused, const char* path, std::int32_t* length,
                                std::int32_t* size) = 0;

    // The handle pool.
    // Makes room for `count` more handles by parking the files opened or reactivated longest
    // ago; false with a message when `count` exceeds the limit. Files holding byte-range locks
    // are never parked: when only such files are left the request is granted above the limit.
    virtual bool RequestHandles(int count);
    // Registers a newly opened file as the newest active file.
    virtual File* AddFile(File* file);
    // Forgets a file (both lists).
    virtual void RemoveFile(File* file);
    // Parks one active file now; false when it is not active or holds byte-range locks.
    virtual bool Deactivate(File* file);
    // Makes a registered file hold a handle again.
    virtual bool Activate(File* file);
    // 0 means no limit.
    virtual void SetHandleLimit(int limit);
    virtual void SetAuxiliarySetting(int value);

    ZirkApplication* Application() const { return application_; }
    int HandleLimit() const { return handle_limit_; }
    int ActiveCount() { return active_.Count(); }
    int ParkedCount() { return parked_.Count(); }

   protected:
    // Stores `text` (length -1: up to the NUL) as the error text.
    void SetErrorText(const char* text, int length = -1);

    ZirkApplication* application_;
    String error_;
    int handle_limit_ = 0;
    int auxiliary_setting_ = 0;
    FilePoolList active_;  // most recently opened or reactivated first
    FilePoolList parked_;
};

// The operations every concrete file manager implements, declared in its class body with
// ZIRK_FILE_MANAGER_OPERATIONS; PathSeparator and what a manager adds are declared apart.
#define ZIRK_FILE_MANAGER_OPERATIONS                                                            \
    const char* SystemErrorText() override;                                                     \
    File* Open(int location, const char* path, int mode) override;                              \
    File* Open(const char* path, int mode) override;                                            \
    std::int32_t Lock(int location, const char* path) override;                                 \
    std::int32_t Lock(const char* path) override;                                               \
    std::int32_t Lock_Valid(int location, const char* path) override;                           \
    std::int32_t Lock_Valid(const char* path) override;                                         \
    bool Lock_Delete(int location, const char* path) override;                                  \
    bool Lock_Delete(const char* path) override;                                                \
    bool Delete(int location, const char* path) override;                                       \
    bool Delete(const char* path) override;                                                     \
    bool Copy(int from_location, const char* from, int to_location, const char* to) override;   \
    bool Copy(const char* from, const char* to) override;                                       \
    bool Rename(int from_location, const char* from, int to_location, const char* to) override; \
    bool Rename(const char* from, const char* to) override;                                     \
    bool TouchFile(int location, const char* path) override;                                    \
    bool TouchFile(const char* path) override;                                                  \
    bool Exists(int location, const char* path, bool& exists) override;                         \
    bool Exists(const char* path, bool& exists) override;                                       \
    bool Size(int location, const char* path, std::int64_t& size) override;                     \
    bool Size(const char* path, std::int64_t& size) override;                                   \
    bool IsDirectory(int location, const char* path, bool& is_directory) override;              \
    bool IsDirectory(const char* path, bool& is_directory) override;                            \
    bool SetTime(int location, const char* path, std::int64_t seconds) override;                \
    bool SetTime(const char* path, std::int64_t seconds) override;                              \
    bool Time(int location, const char* path, std::int64_t& seconds) override;                  \
    bool Time(const char* path, std::int64_t& seconds) override;                                \
    bool MakeDirectory(int location, const char* path) override;                                \
    bool MakeDirectory(const char* path) override;                                              \
    bool RemoveDirectory(int location, const char* path) override;                              \
    bool RemoveDirectory(const char* path) override;                                            \
    bool MakeSymbolicLink(int target_location, const char* target, int link_location,           \
                          const char* link) override;                                           \
    bool MakeSymbolicLink(const char* target, const char* link) override;                       \
    bool Mode(int location, const char* path, std::int32_t& mode) override;                     \
    bool Mode(const char* path, std::int32_t& mode) override;                                   \
    bool ChangeMode(int location, const char* path, std::int32_t mode) override;                \
    bool ChangeMode(const char* path, std::int32_t mode) override;                              \
    File* MakeTemporary(int location, const char* directory, const char* prefix, char** name,   \
                        int mode) override;                                                     \
    File* MakeTemporary(const char* prefix, char** name, int mode) override;                    \
    File* MakeTemporary(int location, const char* prefix, char** name, int mode) override;      \
    bool Listing(int location, const char* path, List<String>* names) override;                 \
    char* NormalizePath(std::int32_t unused, const char* path, std::int32_t* length,            \
                        std::int32_t* size) override;
