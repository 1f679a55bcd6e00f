#include "core/win32/Win32ExternalLibraryManager.h"

#include "core/win32/Win32ExternalLibrary.h"
#include "platform/WinLibrary.h"

Win32ExternalLibraryManager::Win32ExternalLibraryManager(HMODULE host_module)
    : host_module_(host_module != nullptr ? host_module : GetModuleHandleA(nullptr)) {
    InitializeCriticalSection(&section_);
}

Win32ExternalLibraryManager::~Win32ExternalLibraryManager() { DeleteCriticalSection(&section_); }

ExternalLibrary* Win32ExternalLibraryManager::Get(const char* name, int kind) {
    EnterCriticalSection(&section_);
    ExternalLibrary* library = ExternalLibraryManager::Get(name, kind);
    LeaveCriticalSection(&section_);
    return library;
}

ExternalLibrary* Win32ExternalLibraryManager::CreateLibrary(const char* name, int kind) {
    auto* library = new Win32ExternalLibrary(name, kind, host_module_);
    if (library->Load(name)) return library;
    if (library->Error().Length() > 0) error_ = library->Error();
    delete library;
    return nullptr;
}
