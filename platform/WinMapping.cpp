// Read-only file mappings over mmap. A mapping object is a duplicate of the file's descriptor; a
// view remembers its length so that UnmapViewOfFile, which gets only the address, can unmap it.
#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "platform/ErrorState.h"
#include "platform/Handle.h"
#include "platform/WinError.h"
#include "platform/WinFile.h"

using platform_internal::DescriptorFromHandle;
using platform_internal::HandleFromDescriptor;
using platform_internal::SetErrorFromErrno;

namespace {

// The view of no bytes, for empty files and empty tails.
const char kEmptyView[1] = {0};

// Maps each address MapViewOfFile returned to its length. The mutex guards the map, since views
// are made and removed from any thread.
struct ViewRegistry {
    std::mutex mutex;
    std::unordered_map<const void*, std::size_t> lengths;
};

ViewRegistry& Views() {
    static ViewRegistry* registry = new ViewRegistry;  // never destroyed: views may outlive main
    return *registry;
}

}  // namespace

// Accepts only a read-only, unnamed mapping of the whole file (maximum size 0). The handle holds
// its own close-on-exec duplicate, so closing the file's handle leaves the mapping usable.
HANDLE CreateFileMappingA(HANDLE file, SECURITY_ATTRIBUTES*, DWORD protect, DWORD maximum_size_high,
                          DWORD maximum_size_low, const char* name) {
    if (protect != PAGE_READONLY || maximum_size_high != 0 || maximum_size_low != 0 ||
        name != nullptr) {
        SetErrorFromErrno(EINVAL);
        return nullptr;
    }
    int fd = DescriptorFromHandle(file);
    if (fd < 0) {
        SetErrorFromErrno(EBADF);
        return nullptr;
    }
    int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        SetErrorFromErrno(errno);
        return nullptr;
    }
    return HandleFromDescriptor(copy);
}

const void* MapViewOfFile(HANDLE mapping, DWORD access, DWORD offset_high, DWORD offset_low,
                          SIZE_T count) {
    int fd = DescriptorFromHandle(mapping);
    if (fd < 0) {
        SetErrorFromErrno(EBADF);
        return nullptr;
    }
    if (access != FILE_MAP_READ) {
        SetErrorFromErrno(EINVAL);
        return nullptr;
    }
    // Example: high 1 and low 0x1000 give offset 0x100001000.
    std::uint64_t offset = (static_cast<std::uint64_t>(offset_high) << 32) | offset_low;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        SetErrorFromErrno(errno);
        return nullptr;
    }
    // The size is read at each view, so growth of the file after CreateFileMappingA is seen.
    std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
    long page = sysconf(_SC_PAGESIZE);
    // Reading a page past the end of the file would raise SIGBUS, so views stay inside it.
    if (offset % static_cast<std::uint64_t>(page) != 0 || offset > size ||
        (count != 0 && count > size - offset)) {
        SetErrorFromErrno(EINVAL);
        return nullptr;
    }
    std::size_t length = count != 0 ? count : static_cast<std::size_t>(size - offset);
    if (length == 0) {
        // mmap refuses a length of 0. An empty file, or an offset equal to the size, therefore
        // gets this shared byte, which is never registered and which UnmapViewOfFile knows by its
        // address.
        return kEmptyView;
    }
    void* view = mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, static_cast<off_t>(offset));
    if (view == MAP_FAILED) {
        SetErrorFromErrno(errno);
        return nullptr;
    }
    {
        ViewRegistry& views = Views();
        std::lock_guard<std::mutex> hold(views.mutex);
        views.lengths[view] = length;
    }
    return view;
}

// Only the exact address MapViewOfFile returned is found; an address inside a view fails with
// EINVAL.
BOOL UnmapViewOfFile(const void* view) {
    if (view == kEmptyView) {
        return TRUE;
    }
    std::size_t length = 0;
    {
        ViewRegistry& views = Views();
        std::lock_guard<std::mutex> hold(views.mutex);
        auto found = views.lengths.find(view);
        if (found == views.lengths.end()) {
            SetErrorFromErrno(EINVAL);
            return FALSE;
        }
        length = found->second;
        views.lengths.erase(found);
    }
    if (munmap(const_cast<void*>(view), length) != 0) {
        SetErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}

// Drops the pages of a range that lies wholly within one view. The test compares size with length
// before subtracting, so length - size cannot wrap.
BOOL VirtualUnlock(const void* address, SIZE_T size) {
    const char* start = static_cast<const char*>(address);
    bool inside = false;
    {
        ViewRegistry& views = Views();
        std::lock_guard<std::mutex> hold(views.mutex);
        for (const auto& [view, length] : views.lengths) {
            const char* first = static_cast<const char*>(view);
            if (start >= first && size <= length &&
                start - first <= static_cast<std::ptrdiff_t>(length - size)) {
                inside = true;
                break;
            }
        }
    }
    if (!inside) {
        SetErrorFromErrno(EINVAL);
        return FALSE;
    }
    const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    // begin rounds up and end rounds down, so only whole pages are dropped. Start 0x1100 with size
    // 0x3000 gives 0x2000 to 0x4000, one page.
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(start) + page - 1) / page * page;
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(start) + size) / page * page;
    // The views are read-only shared mappings: the dropped pages are read again from the file.
    if (end > begin && madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED) != 0) {
        SetErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}
