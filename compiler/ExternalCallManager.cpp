/*
 * Loads builtin libraries through the library manager and keeps each one's function-descriptor
 * rows. Find searches those rows by name and caches one ExternalCall for each function it finds,
 * while a separate table holds named persistent data. LoadLibrary must run before Find can see a
 * library's functions. A failed load returns 0 and leaves its reason in error_.
 */
#include "compiler/ExternalCallManager.h"

#include "core/ExternalLibrary.h"
#include "core/ExternalLibraryManager.h"

namespace {

// Both hash tables are built with these settings.
constexpr int kBucketBits = 12;
constexpr int kCapacity = 512;
// Builtin libraries are registered with the compiler as kind 0.
constexpr int kLibraryKind = 0;

}  // namespace

ExternalCallManager::ExternalCallManager(ExternalLibraryManager* libraries)
    : libraries_(libraries),
      calls_(1, 1, kBucketBits, kCapacity),
      entries_(new LibraryEntry[kLibraryGrowth]()),
      persistent_(1, 1, kBucketBits, kCapacity) {}

ExternalCallManager::ExternalCallManager(ExternalLibraryManager* libraries,
                                         ExternalCallManager* other)
    : ExternalCallManager(libraries) {
    // A manager made from another one loads the same libraries again by name, in the same order,
    // through the library manager it was given.
    if (other == nullptr) return;
    for (int i = 0; i < other->library_count_; i++)
        LoadLibrary(other->entries_[i].library->Name().Text());
}

// The members go in reverse order: persistent entries, the library array, the
// error text, then the cached calls, whose destruction may still call into
// the libraries (which the library manager unloads only later).
ExternalCallManager::~ExternalCallManager() = default;

int ExternalCallManager::LoadLibrary(const char* path) {
    if (libraries_ == nullptr) {
        error_.Assign("No library manager");
        return 0;
    }
    ExternalLibrary* library = libraries_->Get(path, kLibraryKind);
    if (library == nullptr) {
        SetError(libraries_->Error());
        return 0;
    }
    void* symbol = library->GetSymbol("zirk_function_table");
    if (symbol == nullptr) {
        SetError(library->Error());
        return 0;
    }
    const BuiltinFunctionTable* table = reinterpret_cast<BuiltinFunctionTableEntryPoint>(symbol)();
    if (table == nullptr) {
        error_.Assign("Unable to retrieve function descriptor table");
        return 0;
    }
    // When the array is full it grows by kLibraryGrowth entries and the existing entries are
    // copied across. Only the table's row pointer is stored, not the table itself.
    if (library_count_ == library_capacity_) {
        int capacity = library_capacity_ + kLibraryGrowth;
        std::unique_ptr<LibraryEntry[]> grown(new LibraryEntry[capacity]());
        for (int i = 0; i < library_count_; i++) grown[i] = entries_[i];
        entries_ = std::move(grown);
        library_capacity_ = capacity;
    }
    entries_[library_count_++] = {library, table->functions};
    return 1;
}

ExternalCall* ExternalCallManager::Find(const char* name, int length) {
    if (name == nullptr || length < 0) return nullptr;
    // A call found before comes from the cache, which ignores case as the row scan below does.
    ExternalCall* cached = calls_.Find(name, length);
    if (cached != nullptr) return cached;
    // Libraries are searched in load order and the first matching row wins. Lengths are compared
    // first, so "ab" never matches "abc".
    for (int i = 0; i < library_count_; i++) {
        const BuiltinFunctionEntry* row = entries_[i].rows;
        // A table without rows holds no functions.
        for (; row != nullptr && row->name != nullptr; row++) {
            if (static_cast<int>(row->name_length) != length) continue;
            if (CompareNoCase(row->name, name, length) != 0) continue;
            // The new call is cached, so later lookups of the same name return this same object.
            auto* call = new ExternalCall(row);
            calls_.Insert(call);
            return call;
        }
    }
    return nullptr;
}

void* ExternalCallManager::FindPersistent(const char* name, int length) {
    ExternalCallPersistentData* entry = persistent_.Find(name, length);
    return entry != nullptr ? entry->Data() : nullptr;
}

int ExternalCallManager::SetPersistent(void* owner, const char* name, int length, void* data,
                                       ExternalCallPersistentData::FreeCallback free_callback) {
    auto* entry = new ExternalCallPersistentData(owner, name, length, data, free_callback);
    // An entry already stored under the same name is removed and deleted first, so each name keeps
    // one entry. When Remove returns null, the delete does nothing.
    delete persistent_.Remove(entry->Name(), entry->NameLength());
    return persistent_.Insert(entry);
}
