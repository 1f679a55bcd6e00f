/*
 * Keeps allocation records in a chained hash table built from plain malloc blocks: a bucket array
 * of chain heads, plus parallel next_ and slots_ arrays indexed by entry number, where -1 ends a
 * chain. Insert takes the next entry slot and links it into its bucket's chain in address order.
 * Remove walks that chain, unlinks one match and leaves a null slot behind. First and Next walk
 * the slots in entry order and skip those nulls. Grow makes the buckets at the first Insert and
 * widens the entry arrays when they are full.
 */
#include "builtins/ZKBArchive/AllocHashTable.h"

#include <cstdlib>
#include <cstring>

#include "core/JenkinsHash.h"

namespace {

uintptr_t Address(const void* block) { return reinterpret_cast<uintptr_t>(block); }

template <typename T>
T* AllocateArray(int count) {
    return static_cast<T*>(std::malloc(sizeof(T) * static_cast<size_t>(count)));
}

}  // namespace

AllocHashTable::AllocHashTable(bool owns, bool no_case, int bits, int capacity)
    : owns_(owns), no_case_(no_case), bits_(bits), first_capacity_(capacity > 0 ? capacity : 1) {}

AllocHashTable::~AllocHashTable() {
    // Clear releases owned records with std::free, so an owning table needs records from malloc;
    // the arrays may still be null here, for a table never inserted into.
    Clear();
    std::free(buckets_);
    std::free(next_);
    std::free(slots_);
}

uint32_t AllocHashTable::Hash(const AllocationRecord* record) const {
    return BucketOf(record->block);
}

int AllocHashTable::Compare(const AllocationRecord* record, const void* block) const {
    if (Address(record->block) == Address(block)) return 0;
    return Address(record->block) < Address(block) ? -1 : 1;
}

int AllocHashTable::Compare(const AllocationRecord* a, const AllocationRecord* b) const {
    return Compare(a, b->block);
}

// The hash of the address's low four bytes, as they lie in memory.
uint32_t AllocHashTable::BucketOf(const void* block) const {
    // The mask works because the bucket count is a power of two: with bits 12 it keeps the hash's
    // low 12 bits, 0 to 4095.
    uint32_t low = static_cast<uint32_t>(Address(block));
    return JenkinsHash(&low, sizeof low, 0) & static_cast<uint32_t>(bucket_count_ - 1);
}

bool AllocHashTable::Grow() {
    if (buckets_ == nullptr) {
        int32_t* buckets = AllocateArray<int32_t>(1 << bits_);
        if (buckets == nullptr) return false;
        bucket_count_ = 1 << bits_;
        for (int i = 0; i < bucket_count_; i++) buckets[i] = -1;
        buckets_ = buckets;
    }
    if (entries_ < capacity_) return true;
    // Growth is linear, so a first capacity of 1 becomes 513, then 1025. If either allocation
    // fails, both new arrays are dropped and the old ones stay.
    int capacity = capacity_ == 0 ? first_capacity_ : capacity_ + kGrowth;
    auto* next = AllocateArray<int32_t>(capacity);
    auto* slots = AllocateArray<AllocationRecord*>(capacity);
    if (next == nullptr || slots == nullptr) {
        std::free(next);
        std::free(slots);
        return false;
    }
    if (capacity_ > 0) {
        std::memcpy(next, next_, sizeof(int32_t) * static_cast<size_t>(capacity_));
        std::memcpy(slots, slots_, sizeof(AllocationRecord*) * static_cast<size_t>(capacity_));
    }
    for (int i = capacity_; i < capacity; i++) {
        next[i] = -1;
        slots[i] = nullptr;
    }
    std::free(next_);
    std::free(slots_);
    next_ = next;
    slots_ = slots;
    capacity_ = capacity;
    return true;
}

bool AllocHashTable::Insert(AllocationRecord* record) {
    if (!Grow()) return false;
    int entry = entries_++;
    slots_[entry] = record;
    records_++;
    uint32_t bucket = Hash(record);
    if (buckets_[bucket] == -1) {
        buckets_[bucket] = entry;
        used_buckets_++;
        return true;
    }
    int previous = -1;
    int current = buckets_[bucket];
    // Stopping only past larger addresses puts a record after any with the same address, so
    // duplicates are kept, and Remove finds the oldest of them first.
    while (current != -1 && Compare(slots_[current], record) <= 0) {
        previous = current;
        current = next_[current];
    }
    next_[entry] = current;
    if (previous == -1) {
        buckets_[bucket] = entry;
    } else {
        next_[previous] = entry;
    }
    return true;
}

AllocationRecord* AllocHashTable::Remove(const void* block) {
    if (buckets_ == nullptr) return nullptr;
    uint32_t bucket = BucketOf(block);
    int previous = -1;
    for (int current = buckets_[bucket]; current != -1; current = next_[current]) {
        int order = Compare(slots_[current], block);
        // Chains ascend by address, so reaching a larger one means the block is absent.
        if (order > 0) return nullptr;
        if (order == 0) {
            if (previous == -1) {
                buckets_[bucket] = next_[current];
                if (buckets_[bucket] == -1) used_buckets_--;
            } else {
                next_[previous] = next_[current];
            }
            AllocationRecord* record = slots_[current];
            // The slot is not reused and entries_ keeps counting until Clear, so Next has to skip
            // this null.
            slots_[current] = nullptr;
            next_[current] = -1;
            records_--;
            return record;
        }
        previous = current;
    }
    return nullptr;
}

void AllocHashTable::Clear() {
    for (int i = 0; i < entries_; i++) {
        if (owns_) std::free(slots_[i]);
        slots_[i] = nullptr;
        next_[i] = -1;
    }
    // bucket_count_ is 0 until the buckets exist, so this loop touches no array on a table never
    // inserted into.
    for (int i = 0; i < bucket_count_; i++) buckets_[i] = -1;
    used_buckets_ = 0;
    entries_ = 0;
    records_ = 0;
    cursor_ = 0;
}

AllocationRecord* AllocHashTable::First() {
    cursor_ = 0;
    return Next();
}

AllocationRecord* AllocHashTable::Next() {
    // cursor_ is the table's single iteration state, so only one walk can be in progress at a
    // time.
    while (cursor_ < entries_) {
        AllocationRecord* record = slots_[cursor_++];
        if (record != nullptr) return record;
    }
    return nullptr;
}
