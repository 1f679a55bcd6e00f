// Win32FileManager: the file layer over the platform's Windows-style file calls. It resolves the
// relative forms inside the configured data, script and temporary directories (Resolve), opens
// files by mode, works on single paths, keeps lock files and makes temporary files. Absolute
// forms take their paths as they are. Linux needs no share modes; files are opened with all
// sharing requested, and the platform ignores it.
#pragma once

#include <cstdint>

#include "core/FileManager.h"
#include "core/win32/Win32FilePath.h"

class Win32FileManager : public FileManager {
   public:
    explicit Win32FileManager(ZirkApplication* application);
    // Starts with copies of the other manager's three directories.
    Win32FileManager(ZirkApplication* application, Win32FileManager& other);
    ~Win32FileManager() override;

    // SystemErrorText: the calling thread's last error, kept in the manager's buffer; "Unknown
    // error %d" when the system has none. The relative MakeSymbolicLink refuses a target that
    // resolves outside the configured directories and writes the target's absolute resolved
    // path into the link. Mode: directories give 04777 (04555 when read-only), other files 0666
    // (0444 when read-only); read-only means the owner may not write. ChangeMode: only the
    // owner-write bit (0200) counts: set, the file becomes writable; clear, read-only.
    ZIRK_FILE_MANAGER_OPERATIONS
    char PathSeparator() override { return '/'; }

    // Configures one directory. It must begin with '/', must not be named like a reserved
    // Windows device and must be an existing directory; a refused text leaves that kind
    // unconfigured.
    virtual bool SetScriptDirectory(const char* directory);
    virtual bool SetDataDirectory(const char* directory);
    virtual bool SetTemporaryDirectory(const char* directory);
    // What resolution does with a symbolic link in the last place of a path.
    enum class LastLink {
        kFollow,  // follow it (inside the directory only)
        kKeep,    // keep it: the operation works on the link itself
        kCheck,   // keep it, but refuse it when it leads out of the directory
    };
    // Resolves `path` inside the directory of `location`. On success `*result` receives a new
    // path (its text the absolute resolved path) that the caller deletes. Symbolic links on the
    // way are followed by hand and must stay inside the directory; the text holds none of them
    // (with LastLink::kFollow), so the operation does not pass through one that leads out.
    virtual bool Resolve(int location, const char* path, Win32FilePath** result);
    bool Resolve(int location, const char* path, Win32FilePath** result, LastLink last);
    // Resolve for an operation that makes files beside the resolved path (lock files, temporary
    // files): the path must name something inside the directory, not the directory itself,
    // else it fails with `message`.
    bool ResolveBelow(int location, const char* path, Win32FilePath** result, const char* message);
    // False, with an error text, when the resolved text names a configured directory or a
    // directory holding one: operations that delete, move or replace refuse such a path.
    bool MayReplace(const char* resolved);
    // True when the resolved text names a configured directory or a directory holding one.
    bool NamesConfiguredDirectory(const char* resolved);
    // True for AUX, CON, NUL, PRN, COM1-9 and LPT1-9 in any case, alone or followed by '.'.
    virtual bool IsReservedDeviceName(const char* name);

   private:
    enum class DirectoryKind { kData, kScript, kTemporary };

    bool ConfigureDirectory(DirectoryKind kind, const char* text);
    Win32FilePath*& DirectoryOf(DirectoryKind kind);
    // Records the system error text as the manager's error text; returns false.
    bool FailWithSystemError();
    bool FailWithText(const char* text);
    // CreateFileA's flags and attributes: while a relative operation works on a path resolved
    // without links, a link put in its way since is refused.
    std::uint32_t OpenAttributes() const;
    // Opens an existing file (or creates it with `create`) for a brief operation.
    void* OpenBriefly(const char* path, bool write, bool create);
    // The absolute temporary-file loop: creates `create_prefix` + ".%x" and hands back
    // `name_prefix` + the same suffix as the name.
    File* CreateTemporary(const char* create_prefix, const char* name_prefix, char** name,
                          int mode);
    // Lock files. A snapshot is what was read of a lock file: its identity on disk, its
    // last-write time and its owner record.
    struct LockSnapshot;
    bool ReadLockFile(const char* path, LockSnapshot* snapshot);
    bool ReadLockSnapshot(void* handle, LockSnapshot* snapshot);
    std::int32_t JudgeLock(const char* path, LockSnapshot* snapshot);
    // Opens the lock file at `path` and holds its removal guard (see Win32FileManagerLocks.cpp)
    // until the handle is closed; `named` tells whether `path` still names the file.
    // INVALID_HANDLE_VALUE with the error set when the file cannot be opened or guarded.
    void* GuardLockFile(const char* path, bool* named);
    // Deletes the lock file at `path` if it is still the one `judged`. False when it could not
    // be guarded for a reason other than being gone, or not deleted.
    bool TakeOverStaleLock(const char* path, const LockSnapshot& judged);
    // One attempt at releasing: true when the file is gone (deleted now, missing, or no longer
    // at `path`), false with the error set.
    bool RemoveLockFile(const char* path);
    std::int32_t LockSetting(std::uint32_t id, std::int32_t fallback);

    friend class ResolvedPath;
    int link_free_paths_ = 0;  // ResolvedPath objects alive whose text holds no link
    Win32FilePath* script_directory_ = nullptr;

    Win32FilePath* data_directory_ = nullptr;
    Win32FilePath* temporary_directory_ = nullptr;
    char system_error_text_[512] = {};
};
