// A table of names with 0-based ids in order of entry: the compiler's string
// constants, variables and scratch locals. Lookups are constant-time; names
// are compared exactly or without regard to (ASCII) case.
//
// The names are kept back to back in blocks that never move and are found
// through open addressing over a slot array that doubles when 3/4 full, so a
// table of many names costs little more than their bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class SymbolTable {
   public:
    explicit SymbolTable(bool ignore_case) : ignore_case_(ignore_case) {}

    SymbolTable(const SymbolTable&) = delete;
    SymbolTable& operator=(const SymbolTable&) = delete;

    // The id stored with the name, or -1.
    int Find(const char* name, int length) const;
    // Stores the name with the given id (the caller chooses the ids); a name
    // already there keeps its id.
    void Add(const char* name, int length, int id);
    // The id of the name, which is added with `id` when it is not there yet
    // (`added` tells which).
    int FindOrAdd(const char* name, int length, int id, bool* added);
    int Count() const { return count_; }
    // Makes room for `count` names in all, so that adding them does not grow
    // the slot array on the way.
    void Reserve(int count);
    // Forgets every name; a small table keeps its memory for the next ones.
    void Clear();

   private:
    // The bytes of a stored name follow its length (4 bytes, unaligned).
    struct Slot {
        const char* name;  // the stored length and bytes; null marks a free slot
        uint32_t hash;
        int32_t id;
    };

    uint32_t HashOf(const char* name, int length) const;
    bool Same(const Slot& slot, const char* name, int length) const;
    // The slot of the name, or the free slot where it would go.
    size_t Probe(const char* name, int length, uint32_t hash) const;
    void Grow();
    // Moves the names into a slot array of `size` slots (a power of two).
    void Rehash(size_t size);
    // Stores the length and room for the bytes of a new name; the start of the record.
    char* Store(int length);

    bool ignore_case_;
    std::vector<Slot> slots_;
    // The names (lowered for a table without case); the last block is filled up to used_.
    std::vector<std::unique_ptr<char[]>> blocks_;
    int block_size_ = 0;  // of the last block
    int first_block_size_ = 0;
    int used_ = 0;
    int count_ = 0;
};
