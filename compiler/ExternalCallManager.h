// The builtin libraries given to zkc1 with -b: the function descriptor table
// of each, in load order, and the lookup of a builtin function by name
// without regard to case. Found functions are kept as ExternalCall objects,
// so that a host running them reuses one per function; the persistent table
// keeps named data for the functions between calls.
#pragma once

#include <memory>
#include <string>

#include "compiler/ExternalCall.h"
#include "compiler/ExternalCallPersistentData.h"
#include "core/HashTable.h"
#include "core/String.h"

class ExternalLibrary;
class ExternalLibraryManager;

class ExternalCallManager {
   public:
    static constexpr int kLibraryGrowth = 16;

    // The library manager is borrowed and must outlive this manager, whose
    // cached calls may call into the libraries when they are destroyed.
    explicit ExternalCallManager(ExternalLibraryManager* libraries);
    // Also loads every library of `other`, in its load order; a library that
    // fails to load is left out.
    ExternalCallManager(ExternalLibraryManager* libraries, ExternalCallManager* other);
    virtual ~ExternalCallManager();

    ExternalCallManager(const ExternalCallManager&) = delete;
    ExternalCallManager& operator=(const ExternalCallManager&) = delete;

    // Loads the library and adds its descriptor table; 1, or 0 with the error
    // text set.
    virtual int LoadLibrary(const char* path);
    // The call of the first row with the name (compared without regard to
    // case), searching the libraries in load order; null when none has it.
    virtual ExternalCall* Find(const char* name, int length);
    virtual void* FindPersistent(const char* name, int length);
    // Replaces any entry of that name (freeing its data); the new entry's index.
    virtual int SetPersistent(void* owner, const char* name, int length, void* data,
                              ExternalCallPersistentData::FreeCallback free_callback);

    void SetError(const String& text) { error_.Assign(text.Text(), text.Length()); }
    // The reason the last LoadLibrary failed.
    const String& ErrorText() const { return error_; }
    std::string Error() const { return std::string(error_.Text(), error_.Length()); }

    int LibraryCount() const { return library_count_; }
    int LibraryCapacity() const { return library_capacity_; }

   private:
    struct LibraryEntry {
        ExternalLibrary* library;
        const BuiltinFunctionEntry* rows;
    };

    ExternalLibraryManager* libraries_;
    HashTable<ExternalCall> calls_;
    String error_;
    std::unique_ptr<LibraryEntry[]> entries_;
    int library_capacity_ = kLibraryGrowth;
    int library_count_ = 0;
    HashTable<ExternalCallPersistentData> persistent_;
};
