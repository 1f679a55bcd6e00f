#include "values/PendingTextMatcher.h"

#include <array>
#include <bit>
#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kNone = -1;
constexpr uint64_t kBase = 0x100000001B3ull;   // multiplier of the polynomial hash
constexpr size_t kPrefixBuckets = size_t(1) << 14;
constexpr size_t kLengthSlots = PendingTextMatcher::kMaxLength + 1;

uint64_t Mix(uint64_t key) {
    key ^= key >> 33;
    key *= 0xFF51AFD7ED558CCDull;
    key ^= key >> 33;
    key *= 0xC4CEB9FE1A85EC53ull;
    key ^= key >> 33;
    return key;
}

// kBase to the powers 0..kMaxLength, for hashing a slice of the buffer from
// two prefix hashes.
const std::array<uint64_t, kLengthSlots>& Powers() {
    static const std::array<uint64_t, kLengthSlots> powers = [] {
        std::array<uint64_t, kLengthSlots> table{};
        table[0] = 1;
        for (size_t i = 1; i < table.size(); ++i) table[i] = table[i - 1] * kBase;
        return table;
    }();
    return powers;
}

uint64_t HashOf(const uint8_t* bytes, int32_t length) {
    uint64_t hash = 0;
    for (int32_t i = 0; i < length; ++i) hash = hash * kBase + bytes[i];
    return hash;
}

uint64_t KeyOf(uint64_t hash, int32_t length) {
    const uint64_t key = Mix(hash ^ (uint64_t(length) << 56));
    return key == 0 ? 1 : key;
}

size_t BucketOf(const uint8_t* bytes) {
    const uint64_t prefix = uint64_t(bytes[0]) | uint64_t(bytes[1]) << 8 | uint64_t(bytes[2]) << 16;
    return size_t((prefix * 0x9E3779B97F4A7C15ull) >> 50) & (kPrefixBuckets - 1);
}

// Bits l-1 for every length l in first..last.
uint32_t LengthRange(int32_t first, int32_t last) {
    const uint32_t up_to_last = last >= 32 ? ~uint32_t(0) : (uint32_t(1) << last) - 1;
    return up_to_last & ~((uint32_t(1) << (first - 1)) - 1);
}

}  // namespace

int32_t PendingTextMatcher::Register(const uint8_t* text, int32_t length) {
    texts_.push_back(Text{text, HashOf(text, length), length, kNone, kNone, true});
    return int32_t(texts_.size() - 1);
}

void PendingTextMatcher::Prepare() {
    prepared_ = true;
    size_t slots = 64;
    while (slots < texts_.size() * 2) slots *= 2;
    slots_.assign(slots, Slot{0, kNone});
    filter_.assign(slots / 8, 0);  // 16 to 32 bits per text: few false hits
    lengths_.assign(kPrefixBuckets, 0);
    counts_.assign(kPrefixBuckets * kLengthSlots, 0);
    // Texts are chained in reverse so that equal texts come out in order.
    for (size_t id = texts_.size(); id-- > 0;) {
        Text& text = texts_[id];
        const uint64_t key = KeyOf(text.hash, text.length);
        size_t i = key & (slots - 1);
        while (slots_[i].key != 0 && slots_[i].key != key) i = (i + 1) & (slots - 1);
        slots_[i].key = key;
        text.next_equal = slots_[i].head;
        slots_[i].head = int32_t(id);
        const size_t bit = FilterBit(key);
        filter_[bit / 64] |= uint64_t(1) << (bit % 64);
        const size_t bucket = BucketOf(text.bytes);
        ++counts_[bucket * kLengthSlots + size_t(text.length)];
        lengths_[bucket] |= uint32_t(1) << (text.length - 1);
    }
}

size_t PendingTextMatcher::FilterBit(uint64_t key) const {
    return size_t(key >> 32) & (filter_.size() * 64 - 1);
}

int32_t PendingTextMatcher::FindSlot(uint64_t key) const {
    const size_t mask = slots_.size() - 1;
    for (size_t i = key & mask;; i = (i + 1) & mask) {
        if (slots_[i].key == key) return slots_[i].head;
        if (slots_[i].key == 0) return kNone;
    }
}

void PendingTextMatcher::Forget(const Text& text) {
    const size_t bucket = BucketOf(text.bytes);
    if (--counts_[bucket * kLengthSlots + size_t(text.length)] == 0) {
        lengths_[bucket] &= ~(uint32_t(1) << (text.length - 1));
    }
}

void PendingTextMatcher::Settle(int32_t id) {
    Text& text = texts_[size_t(id)];
    if (!text.pending) return;
    text.pending = false;
    if (prepared_) Forget(text);
}

void PendingTextMatcher::Check(const uint8_t* data, int32_t position, int32_t length,
                               uint64_t hash) {
    const uint64_t key = KeyOf(hash, length);
    const size_t bit = FilterBit(key);
    if ((filter_[bit / 64] >> (bit % 64) & 1) == 0) return;
    for (int32_t id = FindSlot(key); id != kNone; id = texts_[size_t(id)].next_equal) {
        Text& text = texts_[size_t(id)];
        if (!text.pending || text.length != length) continue;
        if (std::memcmp(data + position, text.bytes, size_t(length)) != 0) continue;
        text.first = position;
        text.pending = false;
        Forget(text);
    }
}

void PendingTextMatcher::Append(const uint8_t* data, int32_t old_used, int32_t new_used) {
    if (!prepared_) Prepare();
    if (new_used <= old_used) return;
    const std::array<uint64_t, kLengthSlots>& powers = Powers();
    // prefix_hash_[i % 64] is the hash of data[0..i); values up to old_used are
    // kept from the previous call, which is all a string ending later needs.
    int32_t hashed = old_used;
    int32_t position = old_used - (kMaxLength - 1);
    if (position < 0) position = 0;
    for (; position + kMinLength <= new_used; ++position) {
        const int32_t shortest = std::max(kMinLength, old_used - position + 1);
        const int32_t longest = std::min(kMaxLength, new_used - position);
        const uint32_t lengths = lengths_[BucketOf(data + position)] & LengthRange(shortest, longest);
        if (lengths == 0) continue;
        const int32_t reach = position + (32 - std::countl_zero(lengths));
        for (; hashed < reach; ++hashed) {
            prefix_hash_[(hashed + 1) % 64] = prefix_hash_[hashed % 64] * kBase + data[hashed];
        }
        const uint64_t start = prefix_hash_[position % 64];
        for (uint32_t rest = lengths; rest != 0; rest &= rest - 1) {
            const int32_t length = std::countr_zero(rest) + 1;
            const uint64_t hash = prefix_hash_[(position + length) % 64] - start * powers[size_t(length)];
            Check(data, position, length, hash);
        }
    }
    for (; hashed < new_used; ++hashed) {
        prefix_hash_[(hashed + 1) % 64] = prefix_hash_[hashed % 64] * kBase + data[hashed];
    }
}
