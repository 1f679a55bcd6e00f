// Lays a sequence of texts out in one byte buffer the way the dictionary's
// compaction does: in order, each text takes the offset of its leftmost
// occurrence among the bytes laid out before it, or is appended at the end
// (an empty text takes offset 0). The result is the same as searching the
// bytes laid out so far for every text, but the searches go through indexes,
// so packing runs in about linear time:
//   - texts of 1 and 2 bytes: tables of first occurrences, kept as bytes arrive;
//   - longer texts: all known in advance, matched against the new bytes as
//     they arrive (PendingTextMatcher).
//
// Use: Add every text, Pack once, then read the offsets and take the buffer.
// The texts' bytes must stay valid until Pack returns.
#pragma once

#include <cstdint>
#include <vector>

#include "values/PendingTextMatcher.h"

class TextPacker {
public:
    // The buffer starts with `capacity` bytes and grows only when the texts
    // need more.
    explicit TextPacker(int32_t capacity);
    ~TextPacker();
    TextPacker(const TextPacker&) = delete;
    TextPacker& operator=(const TextPacker&) = delete;

    // Makes room for this many texts.
    void Reserve(size_t texts);
    void Add(const uint8_t* text, int32_t length);

    // Places every text. Returns false, placing nothing, when the laid-out
    // bytes would not fit in a buffer of INT32_MAX bytes.
    bool Pack();

    int32_t Offset(size_t index) const { return items_[index].offset; }
    int32_t Used() const { return used_; }
    int32_t Capacity() const { return capacity_; }

    // Hands the buffer (allocated with new[]) to the caller.
    uint8_t* ReleaseBuffer();

private:
    struct Item {
        const uint8_t* text;
        int32_t length;
        int32_t offset;   // after Pack
        int32_t pending;  // the matcher's number for texts of 3 bytes or more
    };

    int32_t Search(const Item& item) const;
    bool Place(const Item& item, int32_t* offset);
    bool Grow(int64_t needed);
    void IndexNewBytes(int32_t old_used);

    std::vector<Item> items_;
    uint8_t* buffer_ = nullptr;
    int32_t capacity_ = 0;
    int32_t used_ = 0;
    int32_t first1_[256];
    std::vector<int32_t> first2_;
    PendingTextMatcher matcher_;
};
