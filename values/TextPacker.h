// Lays a sequence of texts out in one byte buffer the way the dictionary's
// compaction does: in order, each text takes the offset of its leftmost
// occurrence among the bytes laid out before it, or is appended at the end
// (an empty text takes offset 0). The result is the same as searching the
// bytes laid out so far for every text, but the searches go through indexes,
// so packing runs in about linear time:
//   - texts of 1 and 2 bytes: tables of first occurrences, kept as bytes arrive;
//   - a longer text equal to an earlier one: the leftmost occurrence noted
//     when that one was placed, as the bytes laid out never change;
//   - other longer texts: all known in advance, matched against the new bytes
//     as they arrive (PendingTextMatcher).
//
// Use: Add every text, Pack once, then read the offsets and take the buffer.
// The texts' bytes must stay valid until Pack returns.
#pragma once

#include <cstdint>
#include <unordered_map>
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

    int32_t Offset(size_t index) const { return items_[index].state; }
    int32_t Used() const { return used_; }
    int32_t Capacity() const { return capacity_; }

    // Hands the buffer (allocated with new[]) to the caller.
    uint8_t* ReleaseBuffer();

   private:
    struct Item {
        const uint8_t* text;
        int32_t length;
        // Before Pack: the matcher's number of a text of 3 bytes or more met
        // for the first time, kNone for a shorter one, or Repeat(first item)
        // for a text equal to an earlier one. After Pack: the offset.
        int32_t state;
    };
    static constexpr int32_t Repeat(int32_t first) { return -2 - first; }
    static constexpr int32_t FirstOf(int32_t state) { return -2 - state; }

    static uint64_t HashOf(const uint8_t* text, int32_t length);
    // The first item of the same text as item `index`, or -1 (noting the item
    // as the first of its text).
    int32_t FindSame(int32_t index);
    void GrowSlots();

    int32_t Search(const Item& item) const;
    bool Place(size_t index);
    bool Grow(int64_t needed);
    // The new bytes are those of the matcher's text `pending`, or of a
    // shorter one (kNone).
    void IndexNewBytes(int32_t old_used, int32_t pending);

    std::vector<Item> items_;
    // Open addressing over the first items of the texts of 3 bytes or more:
    // item number + 1 (0 is a free slot), with the text's hash beside it.
    std::vector<int32_t> slots_;
    std::vector<uint32_t> slot_hashes_;
    int32_t distinct_ = 0;
    // The first items of texts that come again; and, for those whose text
    // turned out to occur left of their own offset once placed (across the
    // end of the bytes before them), that leftmost occurrence.
    std::vector<bool> repeated_;
    std::unordered_map<int32_t, int32_t> reuse_;
    uint8_t* buffer_ = nullptr;
    int32_t capacity_ = 0;
    int32_t used_ = 0;
    int32_t first1_[256];
    std::vector<int32_t> first2_;
    PendingTextMatcher matcher_;
};
