// Open addressing with linear probing; each slot keeps the full hash, so a probe compares
// names only when the hashes agree.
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
    // FNV-1a, then a final mix so that the low bits used for the slot depend on every byte.
    uint32_t hash = 2166136261u;
    for (int32_t i = 0; i < length; ++i) {
        hash ^= static_cast<unsigned char>(name[i]);
        hash *= 16777619u;
    }
    hash ^= hash >> 16;
    hash *= 0x85EBCA6Bu;
    hash ^= hash >> 13;
    return hash;
}

size_t IdentifierTable::Probe(const char* name, int32_t length, uint32_t hash) const {
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.offset < 0) return i;
        if (slot.hash == hash && slot.length == length &&
            (length == 0 ||
             std::memcmp(names_.data() + slot.offset, name, static_cast<size_t>(length)) == 0)) {
            return i;
        }
    }
}

const int32_t* IdentifierTable::Find(const char* name, int32_t length) const {
    if (slots_.empty()) return nullptr;
    const Slot& slot = slots_[Probe(name, length, HashOf(name, length))];
    return slot.offset < 0 ? nullptr : &slot.value;
}

bool IdentifierTable::Insert(const char* name, int32_t length, int32_t value) {
    if (static_cast<size_t>(count_ + 1) * 2 > slots_.size()) Grow();
    const uint32_t hash = HashOf(name, length);
    Slot& slot = slots_[Probe(name, length, hash)];
    if (slot.offset >= 0) return false;
    slot = Slot{hash, length, static_cast<int32_t>(names_.size()), value};
    names_.append(name, static_cast<size_t>(length));
    ++count_;
    return true;
}

void IdentifierTable::Grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? kFirstSlots : old.size() * 2, Slot{0, 0, -1, 0});
    const size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.offset < 0) continue;
        size_t i = slot.hash & mask;
        while (slots_[i].offset >= 0) i = (i + 1) & mask;
        slots_[i] = slot;
    }
}

void IdentifierTable::Clear() {
    std::vector<Slot>().swap(slots_);
    std::string().swap(names_);
    count_ = 0;
}

void IdentifierTable::Reset() {
    if (slots_.size() > kKeptSlots) {
        Clear();
        return;
    }
    if (count_ > 0) std::fill(slots_.begin(), slots_.end(), Slot{0, 0, -1, 0});
    names_.clear();
    count_ = 0;
}
