// Win32FileManager: the file layer over the platform's Windows-style file calls. It resolves the
// relative forms inside the configured data, script and temporary directories (Resolve), opens
// files by mode, works on single paths, keeps lock files and makes temporary files. Absolute
// forms take their paths as they are. Linux needs no share modes; files are opened with all
// sharing requested, and the platform ignores it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/FileManager.h"
#include "core/win32/Win32FilePath.h"
#include "platform/PathBeneath.h"

class SandboxPlace;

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
    // way are followed by hand and must stay inside the configured directories. The relative
    // operations do not use the text: they walk the same way on directory descriptors
    // (Locate) and act on the place the walk ends at.
    virtual bool Resolve(int location, const char* path, Win32FilePath** result);
    bool Resolve(int location, const char* path, Win32FilePath** result, LastLink last);
    // The place `path` names inside the directory of `location`: the open directory that holds
    // its last component, and that component's name. False with an error text when the path
    // is refused (outside, reserved, too long, a loop of links).
    bool Locate(int location, const char* path, LastLink last, BeneathPlace* place);
    // False, with an error text, when the name of `place` is a configured directory or a
    // directory holding one (told by device and inode): operations that delete, move or
    // replace refuse such a place.
    bool MayReplace(const BeneathPlace& place);
    bool NamesConfiguredDirectory(const BeneathPlace& place);
    // True for AUX, CON, NUL, PRN, COM1-9 and LPT1-9 in any case, alone or followed by '.'.
    virtual bool IsReservedDeviceName(const char* name);

   private:
    enum class DirectoryKind { kData, kScript, kTemporary };
    // The refusal of an operation that would delete, move, replace or change a configured
    // directory, or a directory holding one.
    static constexpr const char* kNamesConfiguredDirectory =
        "The specified path names the configured directory itself";

    bool ConfigureDirectory(DirectoryKind kind, const char* text);
    Win32FilePath*& DirectoryOf(DirectoryKind kind);
    BeneathRoot& RootOf(DirectoryKind kind);
    // The configured roots in the order data, script, temporary; `*start` receives the index of
    // `base` among them.
    std::vector<const BeneathRoot*> Roots(const Win32FilePath* base, std::size_t* start);
    // Records the system error text as the manager's error text; returns false.
    bool FailWithSystemError();
    bool FailWithText(const char* text);
    // The halves the absolute and relative forms share. The first three close `handle`.
    bool TouchHandle(void* handle);
    bool SetHandleTime(void* handle, std::int64_t seconds);
    bool HandleTime(void* handle, std::int64_t& seconds);
    // After a failed examination: a missing file or directory on the way gives `exists` false.
    bool ExistsFromError(bool& exists);
    static bool ModeFromAttributes(std::uint32_t attributes, std::int32_t& mode);
    static std::uint32_t ChangedAttributes(std::uint32_t attributes, std::int32_t mode);
    // Opens an existing file (or creates it with `create`) for a brief operation.
    void* OpenBriefly(const char* path, bool write, bool create);
    void* OpenBriefly(const BeneathPlace& place, bool write, bool create);
    // Registers a file just opened as `path` (reopened below `root` as `below` when `root` is
    // set): positions it at the end for kOpenAppend, adds it to the pool unless unmanaged.
    File* AdoptFile(void* handle, int mode, std::uint32_t access, std::uint32_t share,
                    const char* path, const BeneathRoot* root, const std::string& below);
    // The temporary-file loop: creates the name of `place` + ".%x" in its directory and hands
    // back `name_prefix` + the same suffix as the name; the file's path is `path_prefix` + the
    // suffix.
    File* CreateTemporary(const BeneathPlace& place, const char* path_prefix,
                          const char* name_prefix, char** name, int mode);
    // MakeTemporary with kOpenReplacing: the work file for the file at `place`, whose path is
    // `path_text` and which the caller named `prefix`.
    File* CreateWorkFile(const BeneathPlace& place, const std::string& path_text,
                         const char* prefix, char** name, int mode);
    // Lock files. A snapshot is what was read of a lock file: its identity on disk, its
    // last-write time and its owner record.
    // Each works on the lock file named by a place: its directory and name.
    struct LockSnapshot;
    std::int32_t Lock(const BeneathPlace& path);
    std::int32_t Lock_Valid(const BeneathPlace& path);
    bool Lock_Delete(const BeneathPlace& path);
    bool ReadLockFile(const BeneathPlace& path, LockSnapshot* snapshot);
    bool ReadLockSnapshot(void* handle, LockSnapshot* snapshot);
    std::int32_t JudgeLock(const BeneathPlace& path, LockSnapshot* snapshot);
    // True, with the error text set, when the name of `path` is a symbolic link, which no lock
    // operation works through.
    bool RefuseLockLink(const BeneathPlace& path);
    // Opens the lock file at `path` and holds its removal guard (see Win32FileManagerLocks.cpp)
    // until the handle is closed; `named` tells whether `path` still names the file.
    // INVALID_HANDLE_VALUE with the error set when the file cannot be opened or guarded.
    void* GuardLockFile(const BeneathPlace& path, bool* named);
    // Deletes the lock file at `path` if it is still the one `judged`. False when it could not
    // be guarded for a reason other than being gone, or not deleted.
    bool TakeOverStaleLock(const BeneathPlace& path, const LockSnapshot& judged);
    // One attempt at releasing: true when the file is gone (deleted now, missing, or no longer
    // at `path`), false with the error set.
    bool RemoveLockFile(const BeneathPlace& path);
    std::int32_t LockSetting(std::uint32_t id, std::int32_t fallback);

    friend class SandboxPlace;
    Win32FilePath* script_directory_ = nullptr;

    Win32FilePath* data_directory_ = nullptr;
    Win32FilePath* temporary_directory_ = nullptr;
    // The same directories, open: every relative operation starts its walk at one of them.
    BeneathRoot data_root_;
    BeneathRoot script_root_;
    BeneathRoot temporary_root_;
    char system_error_text_[512] = {};
};
