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

    // NormalizePath gives null: there is no normalized form.
    ZIRK_FILE_MANAGER_OPERATIONS
    char PathSeparator() override;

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
