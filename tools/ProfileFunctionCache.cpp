#include "tools/ProfileFunctionCache.h"

#include <cstring>

#include "tools/ShortBytes.h"

namespace {

bool SameBytes(const String& a, const String& b) {
    return a.Length() == b.Length() && SameShortBytes(a.Text(), b.Text(), a.Length());
}

// The first and the last eight bytes of a text (fewer for a short one).
uint64_t Ends(const String& text) {
    const char* bytes = text.Text();
    int length = text.Length();
    uint64_t first = 0;
    uint64_t last = 0;
    if (length >= 8) {
        std::memcpy(&first, bytes, 8);
        std::memcpy(&last, bytes + length - 8, 8);
    } else {
        std::memcpy(&first, bytes, length);
    }
    return first ^ (last * 0x100000001B3ull);
}

}  // namespace

ProfileFunctionCache::Entry& ProfileFunctionCache::Slot(const ProcessProfile* process,
                                                        const String& file, const String& name) {
    // The lengths and the ends of the texts are cheap to take and tell the
    // names of one program well enough apart.
    uint64_t hash = (static_cast<uint64_t>(file.Length()) << 32) ^ name.Length() ^ Ends(file) ^
                    (Ends(name) * 31) ^ reinterpret_cast<uintptr_t>(process);
    hash *= 0x9E3779B97F4A7C15ull;
    return entries_[hash >> 54];
}

ProfileFunction* ProfileFunctionCache::Find(const ProcessProfile* process, const String& file,
                                            const String& name) {
    Entry& entry = Slot(process, file, name);
    if (entry.function == nullptr || entry.process != process || !SameBytes(entry.file, file) ||
        !SameBytes(entry.name, name)) {
        return nullptr;
    }
    return entry.function;
}

void ProfileFunctionCache::Remember(const ProcessProfile* process, const String& file,
                                    const String& name, ProfileFunction* function) {
    Entry& entry = Slot(process, file, name);
    entry.process = process;
    entry.file.Assign(file.Text(), file.Length());
    entry.name.Assign(name.Text(), name.Length());
    entry.function = function;
}
