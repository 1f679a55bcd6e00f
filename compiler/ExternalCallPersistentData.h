// Named data that builtin functions keep with the call manager between calls:
// a copy of the name, the data and the callback that frees it.
#pragma once

#include "core/HashTable.h"

class ExternalCallPersistentData {
   public:
    using FreeCallback = void (*)(void* owner, void* data);

    // Copies the name (length -1: up to its NUL).
    ExternalCallPersistentData(void* owner, const char* name, int length, void* data,
                               FreeCallback free_callback);
    // Frees the data through the callback, or with free() when there is none.
    ~ExternalCallPersistentData();

    ExternalCallPersistentData(const ExternalCallPersistentData&) = delete;
    ExternalCallPersistentData& operator=(const ExternalCallPersistentData&) = delete;

    const char* Name() const { return name_; }
    int NameLength() const { return name_length_; }
    void* Data() const { return data_; }

   private:
    void* owner_;
    char* name_;
    int name_length_;
    void* data_;
    FreeCallback free_callback_;
};

template <>
struct HashTableKey<ExternalCallPersistentData> {
    static const char* Key(const ExternalCallPersistentData* item, int* length) {
        *length = item->NameLength();
        return item->Name();
    }
    static constexpr HashKeyOrder kOrder = HashKeyOrder::kNoCase;
};
