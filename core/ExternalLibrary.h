// ExternalLibrary: one loaded builtin library, by the name it was asked for. The platform
// implementation loads the file and binds the library to its host; the library stays loaded
// until the object is destroyed.
#pragma once

#include "core/HashTable.h"
#include "core/String.h"

class ExternalLibrary {
   public:
    // `kind` is the caller's choice (the compiler passes 0).
    ExternalLibrary(const char* name, int kind);
    // Copies name and kind; the error text starts empty.
    ExternalLibrary(const ExternalLibrary& other);
    ExternalLibrary& operator=(const ExternalLibrary&) = delete;
    virtual ~ExternalLibrary();

    // Loads the library file; 1, or 0 with the error text set. Throws std::bad_alloc where the
    // address space has no room for it.
    virtual int Load(const char* file_name) = 0;
    // The address of an exported name; null with the error text set.
    virtual void* GetSymbol(const char* name) = 0;

    const String& Error() const { return error_; }
    const String& Name() const { return name_; }
    int Kind() const { return kind_; }

   protected:
    String name_;
    int kind_;
    String error_;
};

// Libraries are cached by their name exactly as given: on Linux, names that differ only in
// letter case are different files.
template <>
struct HashTableKey<ExternalLibrary> {
    static const char* Key(const ExternalLibrary* item, int* length) {
        *length = item->Name().Length();
        return item->Name().Text();
    }
    static constexpr HashKeyOrder kOrder = HashKeyOrder::kExact;
};
