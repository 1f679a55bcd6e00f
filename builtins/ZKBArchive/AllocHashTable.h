// AllocHashTable: a chained hash table of allocation records keyed by block address, for the
// allocation tracker. Every chain is ordered by ascending address; entry slots are never reused
// (a removed record only clears its slot) until the table is cleared. The arrays come from
// malloc, at the first Insert: making a table takes no memory, so a table of static storage
// costs a library nothing while it loads. The table holds a lock that its users take around
// each operation.
#pragma once

#include <cstdint>
#include <mutex>

struct AllocationRecord {
    static constexpr int kFileSize = 128;

    char file[kFileSize];  // the source file, at most 127 bytes
    int32_t line;
    void* block;
    int32_t size;
};

class AllocHashTable {
   public:
    // owns: records are freed with the table; no_case: kept for the hash-table family, without
    // effect on address keys; 2^bits buckets; capacity: entry slots to start with (both taken
    // at the first Insert).
    AllocHashTable(bool owns, bool no_case, int bits, int capacity);
    virtual ~AllocHashTable();
    AllocHashTable(const AllocHashTable&) = delete;
    AllocHashTable& operator=(const AllocHashTable&) = delete;

    // False, with the table as it was, where there is no memory for the record's slot.
    bool Insert(AllocationRecord* record);
    // Unlinks and returns the record of the block, or null.
    AllocationRecord* Remove(const void* block);
    // Frees owned records and empties every chain and slot.
    void Clear();

    // Records in entry order: First, then Next until null.
    AllocationRecord* First();
    AllocationRecord* Next();

    int Records() const { return records_; }
    int UsedBuckets() const { return used_buckets_; }
    std::mutex& Lock() { return lock_; }

   protected:
    virtual uint32_t Hash(const AllocationRecord* record) const;
    virtual int Compare(const AllocationRecord* record, const void* block) const;
    virtual int Compare(const AllocationRecord* a, const AllocationRecord* b) const;

   private:
    static constexpr int kGrowth = 512;

    uint32_t BucketOf(const void* block) const;
    // Makes room for one more entry (the buckets too, the first time); false without memory.
    bool Grow();

    bool owns_;
    bool no_case_;
    int32_t* buckets_ = nullptr;
    int bits_;
    int bucket_count_ = 0;  // 0 until the buckets are made
    int used_buckets_ = 0;
    int entries_ = 0;  // the next entry slot to fill
    int first_capacity_;
    int capacity_ = 0;
    int32_t* next_ = nullptr;
    AllocationRecord** slots_ = nullptr;
    int cursor_ = 0;
    int records_ = 0;  // records linked in
    std::mutex lock_;
};
