/*
 * Wraps the shared ExternalLibraryManager lookup in a critical section. Each missing library is
 * built as a Win32ExternalLibrary tied to the host module fixed at construction.
 */
#include "core/win32/Win32ExternalLibraryManager.h"

#include <memory>

#include "core/win32/Win32ExternalLibrary.h"
#include "platform/WinLibrary.h"

Win32ExternalLibraryManager::Win32ExternalLibraryManager(HMODULE host_module)
    : host_module_(host_module != nullptr ? host_module : GetModuleHandleA(nullptr)) {
    InitializeCriticalSection(&section_);
}

Win32ExternalLibraryManager::~Win32ExternalLibraryManager() { DeleteCriticalSection(&section_); }

ExternalLibrary* Win32ExternalLibraryManager::Get(const char* name, int kind) {
    EnterCriticalSection(&section_);
    ExternalLibrary* library = nullptr;
    try {
        library = ExternalLibraryManager::Get(name, kind);
    } catch (...) {  // out of memory: the section is left for whoever goes on
        LeaveCriticalSection(&section_);
        throw;
    }
    LeaveCriticalSection(&section_);
    return library;
}

ExternalLibrary* Win32ExternalLibraryManager::CreateLibrary(const char* name, int kind) {
    auto library = std::make_unique<Win32ExternalLibrary>(name, kind, host_module_);
    if (library->Load(name)) return library.release();
    // On failure the unique_ptr deletes the library; an empty library error leaves the manager's
    // previous error_ in place.
    if (library->Error().Length() > 0) error_ = library->Error();
    return nullptr;
}
