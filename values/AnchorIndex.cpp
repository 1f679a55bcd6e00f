#include "values/AnchorIndex.h"

#include <algorithm>

namespace {

// Table sizes follow the texts, between these powers of two.
constexpr int kBitBits[] = {10, 22};
constexpr int kPopularityBits[] = {10, 20};
// A text longer than this takes its anchor from this many spread candidates;
// a shorter one considers every offset.
constexpr int32_t kSpreadChoices = 24;
constexpr int32_t kEveryOffsetUpTo = 32;
// A spread choice this rare is kept; otherwise every offset is considered.
constexpr int kRareEnough = 2;

// The smallest power of two, as a bit count within bounds, not below wanted.
int BitsFor(size_t wanted, const int (&bounds)[2]) {
    int bits = bounds[0];
    while (bits < bounds[1] && (size_t(1) << bits) < wanted) ++bits;
    return bits;
}

// 0 or 1, spread evenly over any arithmetic sequence of text numbers.
int32_t OffsetParity(int32_t id) { return int32_t((uint32_t(id) * 0x9E3779B9u) >> 31); }

}  // namespace

void AnchorIndex::ChooseAnchors(std::vector<PendingText>& texts,
                                const std::vector<int32_t>& ids) const {
    // Every other slice of every text is counted, enough to tell common
    // phrases from rare ones. Each text takes the even or the odd offsets by a
    // scrambled bit of its number, so that a phrase at the same offset in many
    // texts counts even when those texts come at a regular stride (such as
    // every other one, which a parity of the number itself would all give the
    // same offsets).
    size_t slices = 0;
    for (int32_t id : ids) slices += size_t(texts[size_t(id)].length);
    const int bits = BitsFor(slices / 4, kPopularityBits);
    // A byte per slot: the rarest slices are what counts, and the table stays small.
    std::vector<uint8_t> popularity(size_t(1) << bits, 0);
    auto slot_of = [bits](uint64_t hash) { return size_t(hash >> (64 - bits)); };
    for (int32_t id : ids) {
        const PendingText& text = texts[size_t(id)];
        for (int32_t offset = OffsetParity(id); offset + width_ <= text.length; offset += 2) {
            uint8_t& count = popularity[slot_of(Hash(text.bytes + offset))];
            if (count < UINT8_MAX) ++count;
        }
    }
    for (int32_t id : ids) {
        PendingText& text = texts[size_t(id)];
        const int32_t offsets = text.length - width_ + 1;
        int least = UINT8_MAX + 1;
        auto consider = [&](int32_t offset) {
            const int count = popularity[slot_of(Hash(text.bytes + offset))];
            if (count < least) {
                least = count;
                text.anchor = offset;
            }
        };
        if (text.length > kEveryOffsetUpTo) {
            for (int32_t choice = 0; choice < kSpreadChoices; ++choice) {
                consider(int32_t(int64_t(offsets - 1) * choice / (kSpreadChoices - 1)));
            }
            if (least <= kRareEnough) continue;
            // What tells this text apart may lie between the spread choices (a number in
            // the middle of a long text): a common anchor would put it in a long chain,
            // which every occurrence of the anchor walks.
        }
        for (int32_t offset = 0; offset < offsets && least > 0; ++offset) consider(offset);
    }
}

void AnchorIndex::Prepare(std::vector<PendingText>& texts, const std::vector<int32_t>& ids) {
    ChooseAnchors(texts, ids);
    pending_.resize(ids.size());
    chains_.Reset(ids.size());
    alone_.assign(texts.size(), false);
    // Chained in reverse so that each chain lists its texts in ascending order.
    for (size_t i = ids.size(); i-- > 0;) {
        const PendingText& text = texts[size_t(ids[i])];
        const uint64_t hash = Hash(text.bytes + text.anchor);
        chains_.Add(hash, ids[i], texts);
        pending_[i] = Anchor{ids[i], uint32_t(hash >> 32)};
        // The first text of a chain is alone until another joins it.
        alone_[size_t(ids[i])] = text.next == -1;
        if (text.next != -1) alone_[size_t(text.next)] = false;
    }
    RebuildBits(texts);
}

void AnchorIndex::RebuildBits(const std::vector<PendingText>& texts) {
    size_t kept = 0;
    for (const Anchor& anchor : pending_) {
        if (texts[size_t(anchor.id)].Pending()) pending_[kept++] = anchor;
    }
    pending_.resize(kept);
    settled_ = 0;
    // The bits shrink with the pending texts, so that the later scans look into less memory.
    bit_bits_ = BitsFor(kept * 32, kBitBits);
    bits_.assign((size_t(1) << bit_bits_) / 64, 0);
    for (const Anchor& anchor : pending_) bits_[Word(anchor.key)] |= Mask(anchor.key);
}

void AnchorIndex::Settled(const std::vector<PendingText>& texts) {
    if (++settled_ * 8 > pending_.size()) RebuildBits(texts);
}
