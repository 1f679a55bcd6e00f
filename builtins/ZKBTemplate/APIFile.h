// APIFile: a file the engine opened for the template library, reached through the zkFile_*
// host functions of its handle. Deleting it closes the host's file. Mapping is not available.
#pragma once

#include <cstdint>

#include "core/File.h"
#include "hostbinding/HostTypes.h"

class APIFile : public File {
   public:
    APIFile(FileManager* manager, zkProgram program, zkFile file);
    ~APIFile() override;

    bool OwnerID(std::int32_t& id) override;
    bool GroupID(std::int32_t& id) override;
    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* data, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset) override;
    std::int64_t Tell() override;
    std::int64_t Length() override;
    bool IsDirectory(bool& is_directory) override;
    bool Lock(int kind, std::int64_t offset, std::int64_t length) override;
    void Unmap() override;
    bool Release(std::int64_t offset, std::int64_t length) override;
    const void* Map(std::int64_t offset, std::int64_t length) override;
    bool Reopen(String& error) override;
    void Park() override;

   private:
    // Takes the host's error text for this file as the file's.
    void TakeHostError();
    template <class T>
    T Checked(T result) {
        if (result < 0) TakeHostError();
        return result;
    }

    zkProgram program_;
    zkFile file_;
};
