// IdentifierTable: the assembler's map from an identifier of the assembly text (a label, a
// string or variable identifier, a function name) to a number. Names are byte strings compared
// exactly (case-sensitively); the table keeps its own copies of them in one growing block, so
// the text they came from may go. Lookups and inserts take constant time on average: open
// addressing over a power-of-two slot array that doubles when it is half full.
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
    // stays valid until the next Insert or Clear.
    const int32_t* Find(const char* name, int32_t length) const;
    // Adds the name with its number; false (changing nothing) when the name is there already.
    bool Insert(const char* name, int32_t length, int32_t value);
    // Forgets every name and gives back the memory.
    void Clear();
    // Forgets every name, keeping the memory of a small table for the names to come.
    void Reset();

    int32_t Count() const { return count_; }

   private:
    struct Slot {
        uint32_t hash;
        int32_t length;
        int32_t offset;  // of the name in names_ (below 2 GiB, as the input is); -1: free
        int32_t value;
    };

    static uint32_t HashOf(const char* name, int32_t length);
    // The slot of the name, or the free slot where it would go.
    size_t Probe(const char* name, int32_t length, uint32_t hash) const;
    void Grow();

    std::vector<Slot> slots_;
    std::string names_;
    int32_t count_ = 0;
};
