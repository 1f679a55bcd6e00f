// IdentifierTable: the assembler's map from an identifier of the assembly text (a label, a
// string or variable identifier, a function name) to a number. Names are byte strings compared
// exactly (case-sensitively); the table keeps its own copies of them, so the text they came
// from may go. Lookups and inserts take constant time on average: open addressing over a
// power-of-two array of slots that doubles when it is half full. A slot holds the first eight
// bytes of its name beside the number, so a name of up to eight bytes (the compiler's
// identifiers are such) is found with a look at one slot; longer names keep the rest apart.
// Names found or added lately are also kept in a small cache of slots, which a lookup tries
// first: a program refers mostly to what it declared shortly before, and a large table's slots
// are far apart in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class IdentifierTable {
   public:
    IdentifierTable() = default;
    IdentifierTable(const IdentifierTable&) = delete;
    IdentifierTable& operator=(const IdentifierTable&) = delete;

    // The number kept for the name, or null when the name is not in the table. The pointer
    // stays valid until the next call on the table.
    const int32_t* Find(const char* name, int32_t length) const;
    // Adds the name with its number; false (changing nothing) when the name is there already.
    bool Insert(const char* name, int32_t length, int32_t value);
    // Forgets every name and gives back the memory.
    void Clear();
    // Forgets every name, keeping the memory of a small table for the names to come.
    void Reset();

    int32_t Count() const { return count_; }

   private:
    static constexpr uint32_t kFree = 0xFFFFFFFF;
    static constexpr uint32_t kLong = 0x80000000;
    static constexpr int32_t kPrefix = 8;

    struct Slot {
        uint64_t prefix;  // the name's first bytes, little-endian, zero after its end
        int32_t value;
        uint32_t meta;  // kFree; the length of a name of up to 8 bytes; kLong | long entry
    };
    struct LongName {
        int32_t offset;  // of the whole name in names_ (below 2 GiB, as the input is)
        int32_t length;
    };

    static uint64_t PrefixOf(const char* name, int32_t length);
    static uint32_t HashOf(uint64_t prefix, const char* name, int32_t length);
    bool Matches(const Slot& slot, uint64_t prefix, const char* name, int32_t length) const;
    // The slot of the name, or the free slot where it would go.
    size_t Probe(uint64_t prefix, const char* name, int32_t length, uint32_t hash) const;
    void Grow();

    static constexpr size_t kCacheSlots = 4096;
    // The cache's slot comes from the hash's low bits; the table's from its high bits too.
    static size_t CacheSlot(uint32_t hash) { return (hash >> 7) & (kCacheSlots - 1); }

    // Copies of slots found lately, by hash; empty until the table is large.
    mutable std::vector<Slot> cache_;
    std::vector<Slot> slots_;
    std::vector<LongName> long_names_;
    std::string names_;
    int32_t count_ = 0;
};
