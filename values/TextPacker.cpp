/*
 * Packs texts into one growing byte buffer in two phases. Add records each text and, for texts
 * long enough for the matcher, either registers it with the matcher or links it to the earlier
 * item with equal bytes, found through an open-addressed hash table. Pack then places items in
 * order: Place asks Search for the leftmost occurrence among the bytes laid out so far, or appends
 * the text. Every append goes through IndexNewBytes, so the tables and the matcher see the new
 * bytes before the next search. Once an item is placed, its state holds its offset.
 */
#include "values/TextPacker.h"

#include <climits>
#include <cstring>
#include <string_view>

namespace {

constexpr int32_t kNone = -1;

}  // namespace

TextPacker::TextPacker(int32_t capacity) {
    for (int32_t& first : first1_) first = kNone;
    // Even an empty buffer is a block, so that empty texts point somewhere.
    capacity_ = capacity > 0 ? capacity : 0;
    buffer_ = new uint8_t[size_t(capacity_)];
}

TextPacker::~TextPacker() { delete[] buffer_; }

uint8_t* TextPacker::ReleaseBuffer() {
    uint8_t* buffer = buffer_;
    buffer_ = nullptr;
    capacity_ = 0;
    used_ = 0;
    return buffer;
}

void TextPacker::Reserve(size_t texts) {
    items_.reserve(texts);
    repeated_.reserve(texts);
    matcher_.Reserve(texts);
}

// The length is mixed into the seed. Eight bytes are folded per step, read with memcpy so that
// unaligned text pointers are allowed, and the remaining 0 to 7 bytes are folded one at a time.
uint64_t TextPacker::HashOf(const uint8_t* text, int32_t length) {
    uint64_t hash = 0xCBF29CE484222325ull ^ uint64_t(length);
    int32_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        std::memcpy(&word, text + i, sizeof word);
        hash = (hash ^ word) * 0x9E3779B97F4A7C15ull;
        hash ^= hash >> 29;
    }
    for (; i < length; ++i) hash = (hash ^ text[i]) * 0x100000001B3ull;
    hash ^= hash >> 32;
    return hash * 0xD6E8FEB86659FD93ull;
}

void TextPacker::GrowSlots() {
    // The table starts at 1024 slots and doubles, so it stays a power of two and `& mask` can
    // replace a modulo. Old entries are reinserted from their stored hashes with linear probing,
    // without hashing the texts again.
    const size_t size = slots_.empty() ? 1024 : slots_.size() * 2;
    std::vector<int32_t> slots(size, 0);
    std::vector<uint32_t> hashes(size, 0);
    const size_t mask = size - 1;
    for (size_t i = 0; i < slots_.size(); ++i) {
        if (slots_[i] == 0) continue;
        size_t at = slot_hashes_[i] & mask;
        while (slots[at] != 0) at = (at + 1) & mask;
        slots[at] = slots_[i];
        hashes[at] = slot_hashes_[i];
    }
    slots_.swap(slots);
    slot_hashes_.swap(hashes);
}

int32_t TextPacker::FindSame(int32_t index) {
    // Keeps the load at three quarters or less, so probing always ends at a free slot. On the
    // first call slots_ is empty, and 4 > 0 forces the first growth.
    if (size_t(distinct_ + 1) * 4 > slots_.size() * 3) GrowSlots();
    const Item& item = items_[size_t(index)];
    const uint32_t hash = uint32_t(HashOf(item.text, item.length) >> 32);
    const size_t mask = slots_.size() - 1;
    size_t at = hash & mask;
    for (; slots_[at] != 0; at = (at + 1) & mask) {
        if (slot_hashes_[at] != hash) continue;
        const Item& other = items_[size_t(slots_[at] - 1)];
        if (other.length == item.length &&
            std::memcmp(other.text, item.text, size_t(item.length)) == 0) {
            return slots_[at] - 1;
        }
    }
    // No equal text was found, so the free slot where probing stopped now names this item, stored
    // as index + 1 because 0 marks a free slot.
    slots_[at] = index + 1;
    slot_hashes_[at] = hash;
    ++distinct_;
    return kNone;
}

void TextPacker::Add(const uint8_t* text, int32_t length) {
    items_.push_back(Item{text, length, kNone});
    repeated_.push_back(false);
    if (length < PendingTextMatcher::kMinLength) return;
    const int32_t index = int32_t(items_.size() - 1);
    const int32_t first = FindSame(index);
    if (first == kNone) {
        items_.back().state = matcher_.Register(text, length);
    } else {
        // Repeat(first) is -2 - first, which is always below kNone; for example, first 0 gives -2.
        // Place recognises repeats by state < kNone, and the first item is marked so that its own
        // placement checks for an earlier occurrence.
        items_.back().state = Repeat(first);
        repeated_[size_t(first)] = true;
    }
}

bool TextPacker::Grow(int64_t needed) {
    if (needed <= capacity_) return true;
    if (needed > INT32_MAX) return false;
    // Packing rarely outgrows the first estimate, and then only by a little.
    int64_t capacity = int64_t(capacity_) + capacity_ / 2 + 8192;
    // Example: a capacity of 10000 that needs 10500 grows to 10000 + 5000 + 8192 = 23192. A larger
    // need is taken as it is, and the cap at INT32_MAX still covers it because of the check above.
    if (capacity < needed) capacity = needed;
    if (capacity > INT32_MAX) capacity = INT32_MAX;
    uint8_t* grown = new uint8_t[size_t(capacity)];
    if (used_ > 0) std::memcpy(grown, buffer_, size_t(used_));
    delete[] buffer_;
    buffer_ = grown;
    capacity_ = int32_t(capacity);
    return true;
}

void TextPacker::IndexNewBytes(int32_t old_used, int32_t pending) {
    // A position is recorded only while its table entry is still empty, so each entry keeps the
    // leftmost one. Starting at old_used and reading buffer_[p - 1] also indexes the pair that
    // straddles the old end: "ab" followed by "c" records the pair bc at 1.
    for (int32_t p = old_used; p < used_; ++p) {
        if (first1_[buffer_[p]] == kNone) first1_[buffer_[p]] = p;
        if (p == 0 || first2_.empty()) continue;
        int32_t& first2 = first2_[buffer_[p - 1] | buffer_[p] << 8];
        if (first2 == kNone) first2 = p - 1;
    }
    matcher_.Append(buffer_, old_used, used_, pending);
}

int32_t TextPacker::Search(const Item& item) const {
    if (item.length == 0) return 0;
    if (item.length > used_) return kNone;
    if (item.length == 1) return first1_[item.text[0]];
    // Pack allocates first2_ whenever any text has two bytes, so it is present here. The key puts
    // the first byte in the low bits, as IndexNewBytes does.
    if (item.length == 2) return first2_[item.text[0] | item.text[1] << 8];
    return matcher_.FirstOccurrence(item.state);
}

bool TextPacker::Place(size_t index) {
    Item& item = items_[index];
    if (item.state < kNone) {
        // A repeat: where the first item's text is leftmost, as the bytes never change.
        const int32_t first = FirstOf(item.state);
        const auto moved = reuse_.find(first);
        // Items are placed in order, so the first item's state already holds its offset, unless a
        // further-left position was noted in reuse_.
        item.state = moved != reuse_.end() ? moved->second : items_[size_t(first)].state;
        return true;
    }
    int32_t offset = Search(item);
    if (item.length >= PendingTextMatcher::kMinLength) matcher_.Settle(item.state);
    if (offset == kNone) {
        if (!Grow(int64_t(used_) + item.length)) return false;
        offset = used_;
        std::memcpy(buffer_ + used_, item.text, size_t(item.length));
        used_ += item.length;
        IndexNewBytes(offset, item.state);
        if (repeated_[index]) {
            // The text was not found before its own bytes came, but may now start a little
            // earlier, across the end of the bytes before it. Any such occurrence ends inside
            // the bytes just laid out, so no later byte can make one further left.
            const int32_t from = offset - item.length + 1 > 0 ? offset - item.length + 1 : 0;
            const std::string_view window(reinterpret_cast<const char*>(buffer_) + from,
                                          size_t(used_ - from));
            // Example: with "aa" laid out, "aaa" is not found and is appended at 2, giving
            // "aaaaa". Here from is 0 and find returns 0, so later repeats use offset 0. The find
            // cannot fail, because the text ends the window.
            const int32_t leftmost =
                from + int32_t(window.find(std::string_view(
                           reinterpret_cast<const char*>(item.text), size_t(item.length))));
            if (leftmost != offset) reuse_[int32_t(index)] = leftmost;
        }
    }
    item.state = offset;
    return true;
}

bool TextPacker::Pack() {
    for (const Item& item : items_) {
        if (item.length == 2) {
            first2_.assign(size_t(1) << 16, kNone);  // only when some text needs it
            break;
        }
    }
    for (size_t index = 0; index < items_.size(); ++index) {
        if (!Place(index)) return false;
    }
    // The index of equal texts is not needed any more.
    std::vector<int32_t>().swap(slots_);
    std::vector<uint32_t>().swap(slot_hashes_);
    return true;
}
