/*
 * Builds an open-addressing hash table from 8-byte grams, sampled at every kStep-th buffer
 * position, to slots. Each slot heads a singly linked chain threaded through next_, one entry per
 * sampled position, found at position / kStep. Append must follow every growth of the buffer so
 * that the chains cover it. Find picks, for each residue of a possible start, the rarest gram the
 * text shows at sampled offsets, walks that chain in ascending order and checks the candidates
 * with memcmp. The table doubles before it would pass half full.
 */
#include "values/GramChainIndex.h"

#include <cstring>

namespace {

constexpr int32_t kNone = -1;

// Choosing a chain: a gram this rare is taken at once, and no more than this
// many grams of one residue are looked up.
constexpr int32_t kRareEnough = 4;
constexpr int32_t kMaxLookups = 8;

// Scrambles all 64 bits so that the low bits, which the slot mask keeps, depend on every byte of
// the gram.
uint64_t Mix(uint64_t key) {
    key ^= key >> 33;
    key *= 0xFF51AFD7ED558CCDull;
    key ^= key >> 33;
    key *= 0xC4CEB9FE1A85EC53ull;
    key ^= key >> 33;
    return key;
}

// memcpy reads 8 unaligned bytes without breaking aliasing rules; the host byte order decides the
// value, the same for indexing and lookup.
uint64_t GramAt(const uint8_t* bytes) {
    uint64_t gram;
    std::memcpy(&gram, bytes, sizeof gram);
    return gram;
}

}  // namespace

// Starting at 1024, a power of two that doubling keeps, so & mask works as a modulo.
GramChainIndex::GramChainIndex() : slots_(1024) {}

void GramChainIndex::Reserve(int32_t bytes) {
    // One next_ entry per kStep bytes: 8192 bytes reserve 1025 entries.
    if (bytes > 0) next_.reserve(size_t(bytes / kStep) + 1);
}

const GramChainIndex::Slot* GramChainIndex::FindSlot(uint64_t gram) const {
    const size_t mask = slots_.size() - 1;
    // Linear probing always stops, as the table is kept at most half full and so always has a free
    // slot.
    for (size_t i = Mix(gram) & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.count == 0) return nullptr;
        if (slot.gram == gram) return &slot;
    }
}

GramChainIndex::Slot* GramChainIndex::FindOrAddSlot(uint64_t gram) {
    // With 1024 slots, used_slots_ 512 gives 513 * 2 > 1024, so the 513th gram doubles the table
    // first.
    if ((used_slots_ + 1) * 2 > slots_.size()) Rehash(slots_.size() * 2);
    const size_t mask = slots_.size() - 1;
    for (size_t i = Mix(gram) & mask;; i = (i + 1) & mask) {
        Slot& slot = slots_[i];
        if (slot.count == 0) {
            slot.gram = gram;
            ++used_slots_;
            return &slot;
        }
        if (slot.gram == gram) return &slot;
    }
}

void GramChainIndex::Rehash(size_t slots) {
    // Grams are unique in the table, so reinsertion only probes for a free slot, with no equality
    // check.
    std::vector<Slot> old(slots);
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.count == 0) continue;
        size_t i = Mix(slot.gram) & mask;
        while (slots_[i].count != 0) i = (i + 1) & mask;
        slots_[i] = slot;
    }
}

void GramChainIndex::Add(uint64_t gram, int32_t position) {
    // Append calls Add with positions rising by kStep from where it left off, so the new entry's
    // index equals position / kStep.
    next_.push_back(kNone);  // the entry of `position`, which is the newest sample
    Slot* slot = FindOrAddSlot(gram);
    if (slot->count == 0) {
        slot->head = position;
    } else {
        // Linking the old tail keeps each chain in ascending position order, which Find relies on
        // to stop early.
        next_[size_t(slot->tail / kStep)] = position;
    }
    slot->tail = position;
    ++slot->count;
}

void GramChainIndex::Append(const uint8_t* data, int32_t used) {
    // A gram is indexed once all its bytes are in the buffer; next_ holds one
    // entry per indexed sample, so it tells where indexing stopped.
    for (int32_t p = int32_t(next_.size()) * kStep; p <= used - kGram; p += kStep) {
        Add(GramAt(data + p), p);
    }
}

int32_t GramChainIndex::Find(const uint8_t* data, int32_t used, const uint8_t* text,
                             int32_t length) const {
    // For a start x with residue r = x mod 8, first_offset is the smallest k with x + k a multiple
    // of 8. With length 15 (kShortestText) last_offset is 7: residue 0 gives offset 0 and residue
    // 1 gives offset 7, so each residue has at least one sampled offset.
    const int32_t last_offset = length - kGram;
    int32_t best = kNone;
    for (int32_t residue = 0; residue < kStep; ++residue) {
        const int32_t first_offset = (kStep - residue) % kStep;
        const int32_t offsets = (last_offset - first_offset) / kStep + 1;
        const Slot* rarest = nullptr;
        int32_t rarest_offset = 0;
        bool absent = false;
        for (int32_t i = 0; i < offsets && i < kMaxLookups; ++i) {
            // Start in the middle: texts tend to share their beginnings.
            const int32_t k = first_offset + (offsets / 2 + i) % offsets * kStep;
            const Slot* slot = FindSlot(GramAt(text + k));
            if (slot == nullptr) {
                // Every sampled position of an occurrence within used is indexed, so a missing
                // gram rules out the whole residue.
                absent = true;  // no occurrence has this residue
                break;
            }
            if (rarest == nullptr || slot->count < rarest->count) {
                rarest = slot;
                rarest_offset = k;
                if (slot->count <= kRareEnough) break;
            }
        }
        if (absent) continue;
        // A chain position p holds the gram at text offset rarest_offset, so the candidate start
        // is p - rarest_offset.
        for (int32_t p = rarest->head; p != kNone; p = next_[size_t(p / kStep)]) {
            const int32_t start = p - rarest_offset;
            if (start < 0) continue;
            // Chains ascend, so once a start cannot beat an earlier residue's result or run past
            // used, no later entry can either.
            if ((best != kNone && start >= best) || int64_t(start) + length > used) break;
            // One matching gram does not prove a match; the first full match is this residue's
            // leftmost.
            if (std::memcmp(data + start, text, size_t(length)) == 0) {
                best = start;
                break;
            }
        }
    }
    // The smallest start over all eight residues is the leftmost occurrence, or -1.
    return best;
}
