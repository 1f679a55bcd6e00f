/*
 * Lists /proc/self/fd once into a sorted vector and answers WasOpen by binary search on it; until
 * a listing succeeds, every descriptor counts as open.
 */
#include "platform/InheritedDescriptors.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// Set only after a full listing, so WasOpen stays true for all numbers when Record failed or never
// ran.
bool recorded = false;
// The numbers open at the start, sorted.
std::vector<int>& Open() {
    static std::vector<int> open;
    return open;
}

}  // namespace

namespace InheritedDescriptors {

void Record() {
    // A second call never lists again, even when the first call failed.
    static bool tried = false;
    if (tried) return;
    tried = true;
    int listing_descriptor = open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = listing_descriptor >= 0 ? fdopendir(listing_descriptor) : nullptr;
    if (listing == nullptr) {
        if (listing_descriptor >= 0) close(listing_descriptor);
        return;
    }
    std::vector<int>& open = Open();
    while (struct dirent* entry = readdir(listing)) {
        // Skips "." and ".." and any other entry that does not start with a digit.
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        int descriptor = std::atoi(entry->d_name);
        // The listing's own descriptor took a number that was free.
        if (descriptor != listing_descriptor) open.push_back(descriptor);
    }
    closedir(listing);
    std::sort(open.begin(), open.end());
    recorded = true;
}

bool WasOpen(int descriptor) {
    return !recorded || std::binary_search(Open().begin(), Open().end(), descriptor);
}

}  // namespace InheritedDescriptors
