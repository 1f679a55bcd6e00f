// ExternalLibraryManager: loads each builtin library once per name and keeps it loaded until the
// manager is destroyed. The platform implementation decides how a library is created and loaded.
#pragma once

#include "core/ExternalLibrary.h"
#include "core/HashTable.h"
#include "core/String.h"

class ExternalLibraryManager {
   public:
    ExternalLibraryManager();
    // Unloads every library: those of kinds 0 to 3 first, each group in load order.
    virtual ~ExternalLibraryManager();
    ExternalLibraryManager(const ExternalLibraryManager&) = delete;
    ExternalLibraryManager& operator=(const ExternalLibraryManager&) = delete;

    // The library loaded by `name`, loading it on first request (whatever `kind` a later
    // request asks for). Null when it cannot be loaded, with the error text set.
    virtual ExternalLibrary* Get(const char* name, int kind);
    // A new, loaded library, or null with the error text set.
    virtual ExternalLibrary* CreateLibrary(const char* name, int kind) = 0;

    const String& Error() const { return error_; }

   protected:
    static constexpr int kCacheBucketBits = 12;
    static constexpr int kCacheCapacity = 512;

    String error_;
    HashTable<ExternalLibrary> cache_;
};
