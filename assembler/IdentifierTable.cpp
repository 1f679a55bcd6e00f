// Open addressing with linear probing over slots that carry the names' first bytes.
#include "assembler/IdentifierTable.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kFirstSlots = 16;
// Reset keeps the slots of a table up to this size; a larger one is given back, so that one
// big function does not make every later reset clear its slots.
constexpr size_t kKeptSlots = 1024;

}  // namespace

// Built byte by byte: a copy through memory would stall on loading the word back.
uint64_t IdentifierTable::PrefixOf(const char* name, int32_t length) {
    // Byte i lands at bits 8i, so "ab" gives 0x6261, and the bytes past the end of a short name
    // stay zero, which Matches relies on.
    uint64_t prefix = 0;
    const int32_t bytes = length < kPrefix ? length : kPrefix;
    for (int32_t i = 0; i < bytes; ++i) {
        prefix |= static_cast<uint64_t>(static_cast<unsigned char>(name[i])) << (8 * i);
    }
    return prefix;
}

uint32_t IdentifierTable::HashOf(uint64_t prefix, const char* name, int32_t length) {
    // The length is mixed in, so names that differ only in trailing zero bytes, such as "a" and
    // "a\0", share a prefix but not a hash input.
    uint64_t hash = (prefix ^ static_cast<uint64_t>(length)) * 0x9E3779B97F4A7C15ull;
    hash ^= hash >> 29;
    // The bytes after the prefix, eight at a time.
    for (int32_t i = kPrefix; i < length; i += 8) {
        uint64_t word = 0;
        // For a name of 11 bytes the loop runs once, at i = 8, and copies 3 bytes, leaving the
        // rest of the word zero.
        std::memcpy(&word, name + i, static_cast<size_t>(std::min<int32_t>(8, length - i)));
        hash = (hash ^ word) * 0xBF58476D1CE4E5B9ull;
        hash ^= hash >> 31;
    }
    hash *= 0xBF58476D1CE4E5B9ull;
    // The upper half of the product is returned; Probe masks its low bits, and CacheSlot takes
    // bits from above bit 7.
    return static_cast<uint32_t>(hash >> 32);
}

bool IdentifierTable::Matches(const Slot& slot, uint64_t prefix, const char* name,
                              int32_t length) const {
    if (slot.prefix != prefix) return false;
    // Because the bytes past the end are zero, an equal prefix and an equal length decide a short
    // name without touching names_.
    if (length <= kPrefix) return slot.meta == static_cast<uint32_t>(length);
    // kFree also has the kLong bit set, so every caller rules out a free slot before calling
    // Matches.
    if ((slot.meta & kLong) == 0) return false;
    const LongName& stored = long_names_[slot.meta & ~kLong];
    return stored.length == length &&
           std::memcmp(names_.data() + stored.offset, name, static_cast<size_t>(length)) == 0;
}

size_t IdentifierTable::Probe(uint64_t prefix, const char* name, int32_t length,
                              uint32_t hash) const {
    const size_t mask = slots_.size() - 1;
    // The loop ends because Insert keeps at least half the slots free, so a free slot is always
    // reached.
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.meta == kFree || Matches(slot, prefix, name, length)) return i;
    }
}

const int32_t* IdentifierTable::Find(const char* name, int32_t length) const {
    // An empty table may have no slots at all, before the first insert or after Clear; returning
    // here keeps Probe from masking with a size of zero.
    if (count_ == 0) return nullptr;
    const uint64_t prefix = PrefixOf(name, length);
    const uint32_t hash = HashOf(prefix, name, length);
    Slot* cached = nullptr;
    if (!cache_.empty()) {
        cached = &cache_[CacheSlot(hash)];
        if (cached->meta != kFree && Matches(*cached, prefix, name, length)) return &cached->value;
    }
    const Slot& slot = slots_[Probe(prefix, name, length, hash)];
    if (slot.meta == kFree) return nullptr;
    // The found slot is copied into the cache, so a repeated lookup of the same name stops there.
    if (cached != nullptr) *cached = slot;
    return &slot.value;
}

bool IdentifierTable::Insert(const char* name, int32_t length, int32_t value) {
    // This keeps the table at most half full. With 16 slots, the ninth insert (count 8, 18 > 16)
    // doubles the table to 32 first.
    if (static_cast<size_t>(count_ + 1) * 2 > slots_.size()) Grow();
    const uint64_t prefix = PrefixOf(name, length);
    const uint32_t hash = HashOf(prefix, name, length);
    Slot& slot = slots_[Probe(prefix, name, length, hash)];
    if (slot.meta != kFree) return false;
    uint32_t meta = static_cast<uint32_t>(length);
    if (length > kPrefix) {
        // The full bytes of a long name are stored once in names_. The slot keeps only the prefix
        // and the index of its LongName entry.
        meta = kLong | static_cast<uint32_t>(long_names_.size());
        long_names_.push_back(LongName{static_cast<int32_t>(names_.size()), length});
        names_.append(name, static_cast<size_t>(length));
    }
    slot = Slot{prefix, value, meta};
    // A name is mostly used right after it is declared.
    if (!cache_.empty()) cache_[CacheSlot(hash)] = slot;
    ++count_;
    return true;
}

void IdentifierTable::Grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    // Sizes run 16, 32, 64 and so on. The cache below is made when they reach 32768, four times
    // its 4096 slots.
    slots_.assign(old.empty() ? kFirstSlots : old.size() * 2, Slot{0, 0, kFree});
    // A table larger than the cache gains from it.
    if (cache_.empty() && slots_.size() > kCacheSlots * 4)
        cache_.assign(kCacheSlots, Slot{0, 0, kFree});
    const size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.meta == kFree) continue;
        uint32_t hash;
        if ((slot.meta & kLong) != 0) {
            const LongName& stored = long_names_[slot.meta & ~kLong];
            hash = HashOf(slot.prefix, names_.data() + stored.offset, stored.length);
        } else {
            // A short name's hash needs only its prefix and length. The loop in HashOf does not
            // run, so no bytes are read through the null pointer.
            hash = HashOf(slot.prefix, nullptr, static_cast<int32_t>(slot.meta));
        }
        // The new array holds only moved slots, and every name in them is distinct, so each goes
        // to the first free slot without any comparing.
        size_t i = hash & mask;
        while (slots_[i].meta != kFree) i = (i + 1) & mask;
        slots_[i] = slot;
    }
}

void IdentifierTable::Clear() {
    std::vector<Slot>().swap(cache_);
    std::vector<Slot>().swap(slots_);
    std::vector<LongName>().swap(long_names_);
    std::string().swap(names_);
    count_ = 0;
}

void IdentifierTable::Reset() {
    if (slots_.size() > kKeptSlots) {
        Clear();
        return;
    }
    // A table holding no names already has every slot free, so the fill is skipped.
    if (count_ > 0) std::fill(slots_.begin(), slots_.end(), Slot{0, 0, kFree});
    long_names_.clear();
    // clear keeps the string's capacity for the names to come.
    names_.clear();
    count_ = 0;
}
