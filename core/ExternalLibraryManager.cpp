#include "core/ExternalLibraryManager.h"

ExternalLibraryManager::ExternalLibraryManager() : cache_(1, 0, kCacheBucketBits, kCacheCapacity) {}

ExternalLibraryManager::~ExternalLibraryManager() {
    // Kinds 0 to 3 go first, then the rest, each in load order. The table is walked in place:
    // nothing is allocated here.
    for (int pass = 0; pass < 2; pass++) {
        for (ExternalLibrary* library = cache_.First(); library; library = cache_.Next()) {
            bool early = library->Kind() >= 0 && library->Kind() <= 3;
            if (early != (pass == 0)) continue;
            cache_.Remove(library->Name().Text(), library->Name().Length());
            delete library;
        }
    }
}

ExternalLibrary* ExternalLibraryManager::Get(const char* name, int kind) {
    ExternalLibrary* library = cache_.Find(name);
    if (library != nullptr) return library;
    library = CreateLibrary(name, kind);
    if (library == nullptr) return nullptr;
    try {
        cache_.Insert(library);
    } catch (...) {  // out of memory: the library is let go again
        delete library;
        throw;
    }
    return library;
}
