// APIFileManager: the file layer of the template library inside the engine. Every operation
// calls the engine's zkFile_* host functions for the program, so files are opened where and how
// the engine decides (its script and data storage). The core's locations map onto the host's:
// 1 (script) stays 1, every other location becomes 2 (data); every absolute-path operation is the
// location form with location 1, so the host resolves absolute paths in the script storage.
// A failing host call leaves the host's error text (or "Unknown error") in the manager. Lock
// files are not available through this manager.
#pragma once

#include <cstdint>

#include "core/FileManager.h"
#include "hostbinding/HostTypes.h"

class APIFileManager : public FileManager {
   public:
    explicit APIFileManager(zkProgram program);
    ~APIFileManager() override = default;

    const char* SystemErrorText() override;

    File* Open(int location, const char* path, int mode) override;
    File* Open(const char* path, int mode) override;
    std::int32_t Lock(int location, const char* path) override;
    std::int32_t Lock(const char* path) override;
    std::int32_t Lock_Valid(int location, const char* path) override;
    std::int32_t Lock_Valid(const char* path) override;
    bool Lock_Delete(int location, const char* path) override;
    bool Lock_Delete(const char* path) override;
    bool Delete(int location, const char* path) override;
    bool Delete(const char* path) override;
    bool Copy(int from_location, const char* from, int to_location, const char* to) override;
    bool Copy(const char* from, const char* to) override;
    bool Rename(int from_location, const char* from, int to_location, const char* to) override;
    bool Rename(const char* from, const char* to) override;
    bool TouchFile(int location, const char* path) override;
    bool TouchFile(const char* path) override;
    bool Exists(int location, const char* path, bool& exists) override;
    bool Exists(const char* path, bool& exists) override;
    bool Size(int location, const char* path, std::int64_t& size) override;
    bool Size(const char* path, std::int64_t& size) override;
    bool IsDirectory(int location, const char* path, bool& is_directory) override;
    bool IsDirectory(const char* path, bool& is_directory) override;
    bool SetTime(int location, const char* path, std::int64_t seconds) override;
    bool SetTime(const char* path, std::int64_t seconds) override;
    bool Time(int location, const char* path, std::int64_t& seconds) override;
    bool Time(const char* path, std::int64_t& seconds) override;
    bool MakeDirectory(int location, const char* path) override;
    bool MakeDirectory(const char* path) override;
    bool RemoveDirectory(int location, const char* path) override;
    bool RemoveDirectory(const char* path) override;
    bool MakeSymbolicLink(int target_location, const char* target, int link_location,
                          const char* link) override;
    bool MakeSymbolicLink(const char* target, const char* link) override;
    bool Mode(int location, const char* path, std::int32_t& mode) override;
    bool Mode(const char* path, std::int32_t& mode) override;
    bool ChangeMode(int location, const char* path, std::int32_t mode) override;
    bool ChangeMode(const char* path, std::int32_t mode) override;
    File* MakeTemporary(int location, const char* directory, const char* prefix, char** name,
                        int mode) override;
    File* MakeTemporary(const char* prefix, char** name, int mode) override;
    File* MakeTemporary(int location, const char* prefix, char** name, int mode) override;
    bool Listing(int location, const char* path, List<String>* names) override;
    char PathSeparator() override;
    // There is no normalized form: null.
    char* NormalizePath(std::int32_t unused, const char* path, std::int32_t* length,
                        std::int32_t* size) override;

    zkProgram Program() const { return program_; }

    // The host location of a core location.
    static int HostLocation(int location);

   private:
    // Takes the host's error text for the program as the manager's.
    void TakeHostError();
    // False with the host's error when the result is below 0.
    bool Succeeded(int result);

    zkProgram program_;
};
