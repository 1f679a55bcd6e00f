// Open addressing with linear probing; each slot keeps the full hash beside the entry number,
// so a probe looks at a name only when the hashes agree.
#include "assembler/IdentifierTable.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kFirstSlots = 16;
// Reset keeps the slots of a table up to this size; a larger one is given back, so that one
// big function does not make every later reset clear its slots.
constexpr size_t kKeptSlots = 1024;

}  // namespace

uint32_t IdentifierTable::HashOf(const char* name, int32_t length) {
    // Eight bytes at a time, each step a multiply and a shift.
    uint64_t hash = 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(length);
    int32_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        std::memcpy(&word, name + i, sizeof word);
        hash = (hash ^ word) * 0xBF58476D1CE4E5B9ull;
        hash ^= hash >> 31;
    }
    if (i < length) {
        uint64_t word = 0;
        std::memcpy(&word, name + i, static_cast<size_t>(length - i));
        hash = (hash ^ word) * 0x94D049BB133111EBull;
        hash ^= hash >> 29;
    }
    hash *= 0xBF58476D1CE4E5B9ull;
    return static_cast<uint32_t>(hash >> 32);
}

size_t IdentifierTable::Probe(const char* name, int32_t length, uint32_t hash) const {
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const uint64_t slot = slots_[i];
        if (slot == 0) return i;
        if (static_cast<uint32_t>(slot >> 32) != hash) continue;
        const Entry& entry = entries_[static_cast<uint32_t>(slot) - 1];
        if (entry.length == length &&
            (length == 0 ||
             std::memcmp(names_.data() + entry.offset, name, static_cast<size_t>(length)) == 0)) {
            return i;
        }
    }
}

const int32_t* IdentifierTable::Find(const char* name, int32_t length) const {
    if (slots_.empty()) return nullptr;
    const uint64_t slot = slots_[Probe(name, length, HashOf(name, length))];
    return slot == 0 ? nullptr : &entries_[static_cast<uint32_t>(slot) - 1].value;
}

bool IdentifierTable::Insert(const char* name, int32_t length, int32_t value) {
    if ((entries_.size() + 1) * 2 > slots_.size()) Grow();
    const uint32_t hash = HashOf(name, length);
    uint64_t& slot = slots_[Probe(name, length, hash)];
    if (slot != 0) return false;
    entries_.push_back(Entry{static_cast<int32_t>(names_.size()), length, value});
    names_.append(name, static_cast<size_t>(length));
    slot = static_cast<uint64_t>(hash) << 32 | static_cast<uint64_t>(entries_.size());
    return true;
}

void IdentifierTable::Grow() {
    std::vector<uint64_t> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? kFirstSlots : old.size() * 2, 0);
    const size_t mask = slots_.size() - 1;
    for (const uint64_t slot : old) {
        if (slot == 0) continue;
        size_t i = static_cast<uint32_t>(slot >> 32) & mask;
        while (slots_[i] != 0) i = (i + 1) & mask;
        slots_[i] = slot;
    }
}

void IdentifierTable::Clear() {
    std::vector<uint64_t>().swap(slots_);
    std::vector<Entry>().swap(entries_);
    std::string().swap(names_);
}

void IdentifierTable::Reset() {
    if (slots_.size() > kKeptSlots) {
        Clear();
        return;
    }
    if (!entries_.empty()) std::fill(slots_.begin(), slots_.end(), 0);
    entries_.clear();
    names_.clear();
}
