/*
 * Caches recently found functions in 1024 two-way sets, chosen by a hash of the process pointer
 * and the keys of the file and name bytes. Find compares the process and both keys first, and it
 * reads the stored texts only when a key does not tell its text exactly. Remember writes the way
 * of its set that the set's previous Remember did not write, so the two ways alternate.
 */
#include "tools/ProfileFunctionCache.h"

namespace {

// The rest of a text whose key does not tell it exactly.
bool SameLongBytes(const ShortBytesKey& key, const String& a, const char* b) {
    // An exact key has already matched every byte; otherwise the stored text is checked against
    // the given bytes.
    return key.Exact() || SameShortBytes(a.Text(), b, key.length);
}

}  // namespace

int ProfileFunctionCache::SetOf(const ProcessProfile* process, const ShortBytesKey& file,
                                const ShortBytesKey& name) {
    // Multiplying the name's hash by 31 keeps a file and a name that trade places from giving the
    // same hash. The shift by 54 keeps the top 10 bits, 0 to 1023, which is one value for each
    // set.
    uint64_t hash = file.Hash() ^ (name.Hash() * 31) ^ reinterpret_cast<uintptr_t>(process);
    hash *= 0x9E3779B97F4A7C15ull;
    return static_cast<int>(hash >> 54);
}

ProfileFunction* ProfileFunctionCache::Find(const ProcessProfile* process, const String& file,
                                            const String& name) {
    return Find(process, file.Text(), ShortBytesKey::Of(file.Text(), file.Length()), name.Text(),
                ShortBytesKey::Of(name.Text(), name.Length()));
}

ProfileFunction* ProfileFunctionCache::Find(const ProcessProfile* process, const char* file,
                                            const ShortBytesKey& file_key, const char* name,
                                            const ShortBytesKey& name_key) {
    const int set = SetOf(process, file_key, name_key);
    for (int way = 0; way < 2; ++way) {
        const Entry& entry = sets_[set].entries[way];
        // A null function marks a way that was never written; the keys are compared before any
        // text is read.
        if (entry.function != nullptr && entry.process == process && entry.file_key == file_key &&
            entry.name_key == name_key && SameLongBytes(file_key, texts_[set][way].file, file) &&
            SameLongBytes(name_key, texts_[set][way].name, name)) {
            return entry.function;
        }
    }
    return nullptr;
}

void ProfileFunctionCache::Remember(const ProcessProfile* process, const String& file,
                                    const String& name, ProfileFunction* function) {
    const ShortBytesKey file_key = ShortBytesKey::Of(file.Text(), file.Length());
    const ShortBytesKey name_key = ShortBytesKey::Of(name.Text(), name.Length());
    const int set = SetOf(process, file_key, name_key);
    // The flag for each set goes 0, 1, 0, and so on, so each Remember replaces the way that the
    // previous one left alone.
    const int way = replaced_next_[set];
    replaced_next_[set] ^= 1;
    Entry& entry = sets_[set].entries[way];
    // The entry serves no process while its texts change: where they run out
    // of memory, it is only empty.
    entry.process = nullptr;
    texts_[set][way].file.Assign(file.Text(), file.Length());
    texts_[set][way].name.Assign(name.Text(), name.Length());
    entry.process = process;
    entry.function = function;
    entry.file_key = file_key;
    entry.name_key = name_key;
}
