#include "platform/LargePages.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/ResourceLimit.h"

namespace {

constexpr const char kTunables[] = "GLIBC_TUNABLES";
constexpr const char kHugeTlb[] = "glibc.malloc.hugetlb";

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kOwnAllocator = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kOwnAllocator = true;
#else
constexpr bool kOwnAllocator = false;
#endif
#else
constexpr bool kOwnAllocator = false;
#endif

// True when the kernel hands out huge pages at least to memory that asks for them: its setting
// reads "[always]" or "[madvise]", not "[never]".
bool SystemOffersHugePages() {
    const int fd = open("/sys/kernel/mm/transparent_hugepage/enabled", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char text[128];
    const ssize_t length = read(fd, text, sizeof text - 1);
    close(fd);
    if (length <= 0) return false;
    text[length] = '\0';
    return std::strstr(text, "[always]") != nullptr || std::strstr(text, "[madvise]") != nullptr;
}

// True under a limit on the address space or the data segment. A huge-page heap grows in steps
// of 2 MiB: under a limit it fails where small steps would still have room, and a limit a little
// above what the program needs to start leaves the C++ runtime without its reserve for
// exceptions, so that the first failed allocation ends the program by SIGABRT.
bool MemoryLimited() {
    rlim_t limit = 0;
    return platform_internal::SoftLimit(RLIMIT_AS, &limit) ||
           platform_internal::SoftLimit(RLIMIT_DATA, &limit);
}

// Sets GLIBC_TUNABLES to ask for a huge-page heap. False when nothing is to be done.
bool SetTunable() {
    if (kOwnAllocator || MemoryLimited() || !SystemOffersHugePages()) return false;
    std::string value;
    if (!LargePageTunables(getenv(kTunables), &value)) return false;
    return setenv(kTunables, value.c_str(), 1) == 0;
}

bool NamesLargeInput(char** argv) {
    for (char** argument = argv + 1; *argument != nullptr; ++argument) {
        struct stat status;
        if (stat(*argument, &status) == 0 && S_ISREG(status.st_mode) &&
            status.st_size >= kLargeInput) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool LargePageTunables(const char* current, std::string* value) {
    if (current != nullptr && std::strstr(current, kHugeTlb) != nullptr) return false;
    *value = current != nullptr && *current != '\0' ? std::string(current) + ":" : "";
    *value += kHugeTlb;
    *value += "=1";
    return true;
}

void RestartWithLargePageHeap(char** argv) {
    const char* before = getenv(kTunables);
    const std::string saved = before != nullptr ? before : "";
    if (argv[0] == nullptr || !NamesLargeInput(argv) || !SetTunable()) return;
    execv("/proc/self/exe", argv);
    // The program could not start again: go on with small pages.
    if (before != nullptr) {
        setenv(kTunables, saved.c_str(), 1);
    } else {
        unsetenv(kTunables);
    }
}

void PassLargePageHeapToChildren() { SetTunable(); }

void AdviseLargePages(void* block, std::size_t size) {
    constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t end = (begin + size) & ~(kHugePage - 1);
    if (block == nullptr || end <= first) return;
    madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}
