#include "compiler/SymbolTable.h"

#include <algorithm>
#include <cstring>

#include "core/String.h"

namespace {

constexpr size_t kFirstSlots = 16;
// Clear keeps the slots of a table up to this size; a larger one is given
// back, so that one big function does not make every later clear costly.
constexpr size_t kKeptSlots = 1024;
// Name blocks start at this size and double up to the largest, each block at
// least as large as the name it is made for.
constexpr int kFirstBlock = 256;
constexpr int kLargestBlock = 1 << 16;

}  // namespace

uint32_t SymbolTable::HashOf(const char* name, int length) const {
    if (ignore_case_) {
        // FNV-1a over the lowered bytes, then a final mix for the low bits.
        uint32_t hash = 2166136261u;
        for (int i = 0; i < length; i++)
            hash = (hash ^ static_cast<unsigned char>(LowerAscii(name[i]))) * 16777619u;
        hash ^= hash >> 16;
        hash *= 0x85EBCA6Bu;
        hash ^= hash >> 13;
        return hash;
    }
    // Eight bytes at a time, each step a multiply and a shift.
    uint64_t hash = 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(length);
    int i = 0;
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

bool SymbolTable::Same(const Slot& slot, const char* name, int length) const {
    int32_t stored_length;
    std::memcpy(&stored_length, slot.name, sizeof stored_length);
    if (stored_length != length) return false;
    const char* stored = slot.name + sizeof stored_length;
    if (!ignore_case_)
        return length == 0 || std::memcmp(stored, name, static_cast<size_t>(length)) == 0;
    for (int i = 0; i < length; i++) {
        if (stored[i] != LowerAscii(name[i])) return false;
    }
    return true;
}

size_t SymbolTable::Probe(const char* name, int length, uint32_t hash) const {
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.name == nullptr || (slot.hash == hash && Same(slot, name, length))) return i;
    }
}

int SymbolTable::Find(const char* name, int length) const {
    if (count_ == 0) return -1;
    const Slot& slot = slots_[Probe(name, length, HashOf(name, length))];
    return slot.name == nullptr ? -1 : slot.id;
}

void SymbolTable::Add(const char* name, int length, int id) {
    bool added;
    FindOrAdd(name, length, id, &added);
}

int SymbolTable::FindOrAdd(const char* name, int length, int id, bool* added) {
    // At most three slots in four are used.
    if (static_cast<size_t>(count_ + 1) * 4 > slots_.size() * 3) Grow();
    const uint32_t hash = HashOf(name, length);
    Slot& slot = slots_[Probe(name, length, hash)];
    *added = slot.name == nullptr;
    if (!*added) return slot.id;
    char* record = Store(length);
    char* stored = record + sizeof(int32_t);
    if (ignore_case_) {
        for (int i = 0; i < length; i++) stored[i] = LowerAscii(name[i]);
    } else if (length > 0) {
        std::memcpy(stored, name, static_cast<size_t>(length));
    }
    slot = Slot{record, hash, id};
    count_++;
    return id;
}

char* SymbolTable::Store(int length) {
    const int bytes = length + static_cast<int>(sizeof(int32_t));
    if (blocks_.empty() || used_ + bytes > block_size_) {
        int size = blocks_.empty() ? kFirstBlock : std::min(block_size_ * 2, kLargestBlock);
        if (size < bytes) size = bytes;
        blocks_.emplace_back(new char[static_cast<size_t>(size)]);
        block_size_ = size;
        if (blocks_.size() == 1) first_block_size_ = size;
        used_ = 0;
    }
    char* record = blocks_.back().get() + used_;
    const int32_t stored_length = length;
    std::memcpy(record, &stored_length, sizeof stored_length);
    used_ += bytes;
    return record;
}

void SymbolTable::Grow() { Rehash(slots_.empty() ? kFirstSlots : slots_.size() * 2); }

void SymbolTable::Reserve(int count) {
    size_t size = slots_.empty() ? kFirstSlots : slots_.size();
    while (static_cast<size_t>(count) * 4 > size * 3) size *= 2;
    if (size > slots_.size()) Rehash(size);
}

void SymbolTable::Rehash(size_t size) {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(size, Slot{nullptr, 0, 0});
    const size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.name == nullptr) continue;
        size_t i = slot.hash & mask;
        while (slots_[i].name != nullptr) i = (i + 1) & mask;
        slots_[i] = slot;
    }
}

void SymbolTable::Clear() {
    if (slots_.size() > kKeptSlots) {
        std::vector<Slot>().swap(slots_);
        blocks_.clear();
    } else {
        if (count_ > 0) std::fill(slots_.begin(), slots_.end(), Slot{nullptr, 0, 0});
        // The first block serves again.
        if (blocks_.size() > 1) blocks_.resize(1);
        block_size_ = first_block_size_;
    }
    used_ = 0;
    count_ = 0;
}
