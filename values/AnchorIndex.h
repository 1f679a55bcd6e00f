// Finds where texts known in advance may occur in a growing buffer by one
// slice of each, its anchor: `width` bytes chosen among the text's candidate
// slices as the one that occurs least often in all the texts together (which
// make up the buffer), so that it occurs rarely. Scan reports, for every new
// buffer position holding a pending text's anchor, that text and the start
// its occurrence would have; the caller compares. One bit per anchor hash
// lets most positions go with one look; the bits are made again, as many as
// the pending texts need, once an eighth of them have gone.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "values/PendingText.h"

class AnchorIndex {
   public:
    // REQUIRES: width is 8 or 16.
    explicit AnchorIndex(int32_t width) : width_(width) {}
    AnchorIndex(const AnchorIndex&) = delete;
    AnchorIndex& operator=(const AnchorIndex&) = delete;

    int32_t Width() const { return width_; }

    // Chooses the anchors of the texts `ids` (pending, at least width bytes
    // long) and indexes them.
    void Prepare(std::vector<PendingText>& texts, const std::vector<int32_t>& ids);

    // Calls candidate(id, start) for each pending text of the two indexes
    // (of widths 8 and 16) whose anchor occurs at a position whose width bytes
    // end in data[old_used..new_used). Both go through the bytes at once: the
    // hash of 16 bytes starts from that of their first 8. In the index
    // `skipped_index` (or none), the position `skipped` holds the anchor of a
    // settled text that is Alone: no pending text can be found there.
    template <class Candidate>
    static void Scan(AnchorIndex& narrow, AnchorIndex& wide, std::vector<PendingText>& texts,
                     const uint8_t* data, int32_t old_used, int32_t new_used,
                     const AnchorIndex* skipped_index, int32_t skipped, Candidate&& candidate);

    // Whether text `id` of the index is the only one whose anchor has its hash
    // (as far as the index can tell them apart).
    bool Alone(int32_t id) const { return alone_[size_t(id)]; }

    // Notes that one of this index's texts stopped being pending.
    void Settled(const std::vector<PendingText>& texts);

   private:
    // A pending text of the index, with the high half of its anchor's hash.
    struct Anchor {
        int32_t id;
        uint32_t key;
    };

    // Multiplying by odd constants keeps slices apart and mixes the high bits.
    static uint64_t NarrowProduct(const uint8_t* bytes) {
        uint64_t low;
        std::memcpy(&low, bytes, sizeof low);
        return low * 0x9E3779B97F4A7C15ull;
    }
    static uint64_t WideProduct(uint64_t narrow, const uint8_t* bytes) {
        uint64_t high;
        std::memcpy(&high, bytes + 8, sizeof high);
        return (narrow ^ high) * 0xC2B2AE3D27D4EB4Full;
    }
    uint64_t Hash(const uint8_t* bytes) const;
    // Calls the candidate for the pending texts whose anchor has the hash.
    template <class Candidate>
    void Visit(std::vector<PendingText>& texts, uint64_t hash, int32_t position,
               Candidate& candidate);
    // Two bits per anchor, in one word: one look, few false leads. They come
    // from the high half of the hash: the low bits of a product are weak.
    size_t Word(uint32_t key) const { return size_t(key >> (32 - bit_bits_ + 6)); }
    static uint64_t Mask(uint32_t key) {
        return uint64_t(1) << (key & 63) | uint64_t(1) << ((key >> 6) & 63);
    }
    bool HasBit(uint64_t hash) const {
        const uint32_t key = uint32_t(hash >> 32);
        const uint64_t mask = Mask(key);
        return (bits_[Word(key)] & mask) == mask;
    }
    void ChooseAnchors(std::vector<PendingText>& texts, const std::vector<int32_t>& ids) const;
    void RebuildBits(const std::vector<PendingText>& texts);

    int32_t width_;
    PendingTextChains chains_;
    std::vector<uint64_t> bits_;
    int bit_bits_ = 0;             // log2 of the number of bits
    std::vector<Anchor> pending_;  // the texts pending when the bits were made
    std::vector<bool> alone_;      // by text number: alone in its chain
    size_t settled_ = 0;           // of those, settled since
};

inline uint64_t AnchorIndex::Hash(const uint8_t* bytes) const {
    uint64_t hash = NarrowProduct(bytes);
    if (width_ == 16) hash = WideProduct(hash, bytes);
    return hash == 0 ? 1 : hash;
}

template <class Candidate>
void AnchorIndex::Visit(std::vector<PendingText>& texts, uint64_t hash, int32_t position,
                        Candidate& candidate) {
    int32_t* link = chains_.Head(hash);
    if (link == nullptr) return;
    while (*link != -1) {
        PendingText& text = texts[size_t(*link)];
        if (!text.Pending()) {
            *link = text.next;  // settled or found: never looked at again
            continue;
        }
        const int32_t start = position - text.anchor;
        if (start >= 0) candidate(*link, start);
        link = &text.next;
    }
}

template <class Candidate>
void AnchorIndex::Scan(AnchorIndex& narrow, AnchorIndex& wide, std::vector<PendingText>& texts,
                       const uint8_t* data, int32_t old_used, int32_t new_used,
                       const AnchorIndex* skipped_index, int32_t skipped, Candidate&& candidate) {
    const bool narrow_pending = !narrow.pending_.empty();
    const bool wide_pending = !wide.pending_.empty();
    if (!narrow_pending && !wide_pending) return;
    // Most positions hold no anchor, which one look at the bits tells. The
    // others wait in a short queue while their chains are fetched from memory;
    // bits made again meanwhile only lose texts, so the looks stay sound.
    struct Hit {
        AnchorIndex* index;
        uint64_t hash;
        int32_t position;
    };
    constexpr int kQueued = 8;
    Hit hits[kQueued];
    int queued = 0;
    auto hit = [&](AnchorIndex& index, uint64_t hash, int32_t position) {
        index.chains_.Prefetch(hash);
        if (queued == kQueued) {
            for (const Hit& waiting : hits) {
                waiting.index->Visit(texts, waiting.hash, waiting.position, candidate);
            }
            queued = 0;
        }
        hits[queued++] = Hit{&index, hash, position};
    };
    // Positions whose 8 bytes end in the new bytes, and those whose 16 do.
    const int32_t narrow_from = std::max(0, old_used - 7);
    const int32_t wide_from = std::max(0, old_used - 15);
    const int32_t narrow_skipped = skipped_index == &narrow ? skipped : -1;
    const int32_t wide_skipped = skipped_index == &wide ? skipped : -1;
    for (int32_t position = wide_pending ? wide_from : narrow_from; position + 8 <= new_used;
         ++position) {
        const uint64_t product = NarrowProduct(data + position);
        const uint64_t narrow_hash = product == 0 ? 1 : product;
        if (narrow_pending && position >= narrow_from && position != narrow_skipped &&
            narrow.HasBit(narrow_hash)) {
            hit(narrow, narrow_hash, position);
        }
        if (wide_pending && position + 16 <= new_used && position != wide_skipped) {
            const uint64_t wide_product = WideProduct(product, data + position);
            const uint64_t wide_hash = wide_product == 0 ? 1 : wide_product;
            if (wide.HasBit(wide_hash)) hit(wide, wide_hash, position);
        }
    }
    for (int i = 0; i < queued; ++i) {
        hits[i].index->Visit(texts, hits[i].hash, hits[i].position, candidate);
    }
}
