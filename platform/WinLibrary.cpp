#include "platform/WinLibrary.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/ErrorState.h"
#include "platform/WinError.h"

namespace {

std::string LoaderPath(const char* name) {
    std::string path = name ? name : "";
    if (path.find('/') == std::string::npos) path = "./" + path;
    return path;
}

// The loader reports what it could not have for an object by a text without a cause ("failed
// to map segment from shared object", "cannot create shared object descriptor"; errno is not
// kept). Where the text is one of those and a private writable mapping of kMappingProbe bytes,
// more than any of our libraries and what they need takes, cannot be had either, the cause was
// a lack of memory: the address-space limit counts such a mapping, and so does the data limit,
// which counts the loader's own allocations and the writable segments it maps, but not a mapping
// that cannot be written.
constexpr size_t kMappingProbe = size_t{16} << 20;
constexpr const char* kWantingTexts[] = {"failed to map segment", "cannot create",
                                         "cannot allocate", "cannot extend", "out of memory"};

bool LackedMemory(const char* text) {
    if (text == nullptr) return false;
    bool wanting = false;
    for (const char* wanted : kWantingTexts) wanting = wanting || std::strstr(text, wanted);
    if (!wanting) return false;
    void* probe = mmap(nullptr, kMappingProbe, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (probe == MAP_FAILED) return errno == ENOMEM;
    munmap(probe, kMappingProbe);
    return false;
}

// Takes the loader's message as the text of `code`, or of ERROR_NOT_ENOUGH_MEMORY where
// `may_lack_memory` and the message comes of a lack of memory.
void RecordLoaderError(DWORD code, bool may_lack_memory = false) {
    const char* text = dlerror();
    if (may_lack_memory && LackedMemory(text)) code = ERROR_NOT_ENOUGH_MEMORY;
    platform_internal::SetErrorWithText(code, text ? text : "Unknown loader error");
}

}  // namespace

HMODULE LoadLibraryA(const char* name) {
    if (name == nullptr || *name == '\0') {
        platform_internal::SetErrorWithText(ERROR_MOD_NOT_FOUND, "Empty library name");
        return nullptr;
    }
    void* handle = dlopen(LoaderPath(name).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        RecordLoaderError(ERROR_MOD_NOT_FOUND, true);
        return nullptr;
    }
    return handle;
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
    // dlsym would search every loaded object for a null handle.
    if (module == nullptr || name == nullptr) {
        platform_internal::SetErrorWithText(ERROR_INVALID_HANDLE, "Invalid module handle");
        return nullptr;
    }
    dlerror();
    void* address = dlsym(module, name);
    if (address == nullptr) {
        RecordLoaderError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(address);
}

BOOL FreeLibrary(HMODULE module) {
    if (module == nullptr || dlclose(module) != 0) {
        RecordLoaderError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

HMODULE GetModuleHandleA(const char* name) {
    if (name == nullptr) {
        // The handle of the program itself; dlopen(nullptr) holds no reference worth releasing.
        void* self = dlopen(nullptr, RTLD_NOW);
        if (self == nullptr) RecordLoaderError(ERROR_MOD_NOT_FOUND);
        return self;
    }
    void* handle = dlopen(LoaderPath(name).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) {
        RecordLoaderError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // Windows does not count this handle as a reference; undo the one dlopen took.
    dlclose(handle);
    return handle;
}

DWORD GetModuleFileNameA(HMODULE module, char* name, DWORD size) {
    if (module != nullptr || name == nullptr || size == 0) {
        platform_internal::SetErrorWithText(ERROR_INVALID_HANDLE, "Invalid module handle");
        return 0;
    }
    // readlink neither ends the text nor says it was cut: ask for one byte more than fits.
    std::string path(static_cast<size_t>(size) + 1, '\0');
    ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length < 0) {
        platform_internal::SetErrorFromErrno(errno);
        return 0;
    }
    if (static_cast<DWORD>(length) >= size) {
        std::memcpy(name, path.data(), size - 1);
        name[size - 1] = '\0';
        platform_internal::SetErrorWithErrno(ERROR_INSUFFICIENT_BUFFER, ENAMETOOLONG);
        return size;
    }
    std::memcpy(name, path.data(), static_cast<size_t>(length));
    name[length] = '\0';
    return static_cast<DWORD>(length);
}
