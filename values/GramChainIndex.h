// Index over an append-only byte buffer (below 2 GiB) that finds the leftmost
// occurrence of a long text without scanning the buffer. It keeps, for the
// 8-byte gram that starts at every 8th buffer position, a chain of those
// positions in ascending order. An occurrence of a text starting at x holds a
// sampled position at every text offset k where x + k is a multiple of 8, so
// for each residue of x the chain of one such gram lists every candidate; the
// rarest gram that a few lookups reveal is walked.
//
// The index does not own the buffer: the caller passes the buffer's current
// bytes to every call (the buffer may move when it grows) and reports each
// append with Append.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class GramChainIndex {
public:
    static constexpr int32_t kGram = 8;
    static constexpr int32_t kStep = 8;
    // Texts shorter than this cannot be searched.
    static constexpr int32_t kShortestText = kGram + kStep - 1;

    GramChainIndex();
    GramChainIndex(const GramChainIndex&) = delete;
    GramChainIndex& operator=(const GramChainIndex&) = delete;

    // Leftmost offset of text[0..length) inside data[0..used), or -1.
    // REQUIRES: length >= kShortestText; `used` is the size last appended.
    int32_t Find(const uint8_t* data, int32_t used, const uint8_t* text, int32_t length) const;

    // Records that the buffer now holds data[0..used).
    void Append(const uint8_t* data, int32_t used);

    // Prepares for a buffer of about `bytes` bytes.
    void Reserve(int32_t bytes);

private:
    struct Slot {
        uint64_t gram;
        int32_t head;   // first sampled position holding the gram
        int32_t tail;   // last one
        int32_t count;  // positions in the chain; 0 marks a free slot
    };

    const Slot* FindSlot(uint64_t gram) const;
    Slot* FindOrAddSlot(uint64_t gram);
    void Rehash(size_t slots);
    void Add(uint64_t gram, int32_t position);

    std::vector<Slot> slots_;
    size_t used_slots_ = 0;
    std::vector<int32_t> next_;  // per sampled position: the next one with the same gram
};
