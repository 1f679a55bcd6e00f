#include "values/PendingTextMatcher.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>

namespace {

constexpr int32_t kNone = -1;
constexpr int32_t kShortest = PendingTextMatcher::kMinLength;
constexpr int32_t kLongestShort = PendingTextMatcher::kAnchor - 1;
constexpr size_t kLengthSlots = PendingTextMatcher::kAnchor;
constexpr uint64_t kBase = 0x100000001B3ull;  // multiplier of the polynomial hash
// Table sizes follow the texts, between these powers of two, so that a small
// dictionary is compacted without setting up tables for a big one.
constexpr int kShortBucketBits[] = {6, 14};
constexpr int kAnchorBitBits[] = {10, 22};
constexpr int kPopularityBits[] = {10, 20};
// A text longer than this takes its anchor from this many spread candidates;
// a shorter one considers every offset.
constexpr int32_t kSpreadChoices = 48;
constexpr int32_t kEveryOffsetUpTo = 64;

uint64_t Mix(uint64_t key) {
    key ^= key >> 33;
    key *= 0xFF51AFD7ED558CCDull;
    key ^= key >> 33;
    key *= 0xC4CEB9FE1A85EC53ull;
    key ^= key >> 33;
    return key;
}

uint64_t NonZero(uint64_t key) { return key == 0 ? 1 : key; }

// Multiplying by an odd constant maps slices one to one, so the product is a
// key without collisions whose high bits are well mixed.
uint64_t AnchorHash(const uint8_t* bytes) {
    uint64_t slice;
    std::memcpy(&slice, bytes, sizeof slice);
    return NonZero(slice * 0x9E3779B97F4A7C15ull);
}

// The smallest power of two, as a bit count within [low, high], not below wanted.
int BitsFor(size_t wanted, const int (&bounds)[2]) {
    int bits = bounds[0];
    while (bits < bounds[1] && (size_t(1) << bits) < wanted) ++bits;
    return bits;
}

uint64_t ShortKey(uint64_t hash, int32_t length) {
    return NonZero(Mix(hash ^ (uint64_t(length) << 56)));
}

uint64_t HashOf(const uint8_t* bytes, int32_t length) {
    uint64_t hash = 0;
    for (int32_t i = 0; i < length; ++i) hash = hash * kBase + bytes[i];
    return hash;
}

size_t ShortBucket(const uint8_t* bytes, int bits) {
    const uint64_t prefix = uint64_t(bytes[0]) | uint64_t(bytes[1]) << 8 | uint64_t(bytes[2]) << 16;
    return size_t((prefix * 0x9E3779B97F4A7C15ull) >> (64 - bits));
}

// Bits l-1 for every length l in first..last.
uint32_t LengthRange(int32_t first, int32_t last) {
    if (first > last) return 0;
    return ((uint32_t(1) << last) - 1) & ~((uint32_t(1) << (first - 1)) - 1);
}

bool SameHead(const uint8_t* bytes, uint64_t head) {
    uint64_t here;
    std::memcpy(&here, bytes, sizeof here);
    return here == head;
}

int32_t Candidates(int32_t length) {
    const int32_t offsets = length - PendingTextMatcher::kAnchor + 1;
    return length <= kEveryOffsetUpTo ? offsets : kSpreadChoices;
}

int32_t CandidateOffset(int32_t length, int32_t choice) {
    if (length <= kEveryOffsetUpTo) return choice;
    return int32_t(int64_t(length - PendingTextMatcher::kAnchor) * choice / (kSpreadChoices - 1));
}

}  // namespace

// ---------------------------------------------------------------- Chains

namespace {

uint32_t SlotKey(uint64_t key) { return std::max(uint32_t(key >> 32), uint32_t(1)); }

}  // namespace

void PendingTextMatcher::Chains::Reset(size_t keys) {
    size_t slots = 64;
    while (slots < keys * 2) slots *= 2;
    slots_.assign(slots, Slot{0, kNone});
}

void PendingTextMatcher::Chains::Add(uint64_t key, int32_t id, std::vector<Text>& texts) {
    const uint32_t short_key = SlotKey(key);
    const size_t mask = slots_.size() - 1;
    size_t i = short_key & mask;
    while (slots_[i].key != 0 && slots_[i].key != short_key) i = (i + 1) & mask;
    slots_[i].key = short_key;
    texts[size_t(id)].next = slots_[i].head;
    slots_[i].head = id;
}

int32_t* PendingTextMatcher::Chains::Head(uint64_t key) {
    const uint32_t short_key = SlotKey(key);
    const size_t mask = slots_.size() - 1;
    for (size_t i = short_key & mask;; i = (i + 1) & mask) {
        if (slots_[i].key == short_key) return &slots_[i].head;
        if (slots_[i].key == 0) return nullptr;
    }
}

// ---------------------------------------------------------------- setting up

int32_t PendingTextMatcher::Register(const uint8_t* text, int32_t length) {
    uint64_t head = 0;
    if (length >= kAnchor) std::memcpy(&head, text, sizeof head);
    texts_.push_back(Text{head, text, length, 0, kNone, kNone, true});
    return int32_t(texts_.size() - 1);
}

void PendingTextMatcher::ChooseAnchors() {
    // A text is compared wherever its anchor occurs, so each takes the
    // candidate slice that occurs least often in all the texts together
    // (which make up the buffer). Every other slice is counted, enough to tell
    // common phrases from rare ones; texts alternate between the even and the
    // odd offsets, so that a phrase at the same offset in many texts counts.
    size_t slices = 0;
    for (const Text& text : texts_) slices += text.length >= kAnchor ? size_t(text.length) : 0;
    const int bits = BitsFor(slices / 4, kPopularityBits);
    std::vector<uint16_t> popularity(size_t(1) << bits, 0);
    auto slot_of = [bits](uint64_t hash) { return size_t(hash >> (64 - bits)); };
    for (size_t id = 0; id < texts_.size(); ++id) {
        const Text& text = texts_[id];
        if (!text.pending || text.length < kAnchor) continue;
        for (int32_t offset = int32_t(id % 2); offset + kAnchor <= text.length; offset += 2) {
            uint16_t& count = popularity[slot_of(AnchorHash(text.bytes + offset))];
            if (count < UINT16_MAX) ++count;
        }
    }
    for (Text& text : texts_) {
        if (!text.pending || text.length < kAnchor) continue;
        int least = UINT16_MAX + 1;
        for (int32_t choice = 0; choice < Candidates(text.length); ++choice) {
            const int32_t offset = CandidateOffset(text.length, choice);
            const int count = popularity[slot_of(AnchorHash(text.bytes + offset))];
            if (count < least) {
                least = count;
                text.anchor = offset;
            }
        }
    }
}

void PendingTextMatcher::Prepare() {
    prepared_ = true;
    ChooseAnchors();
    size_t short_texts = 0;
    for (const Text& text : texts_) short_texts += text.length < kAnchor ? 1 : 0;
    short_chains_.Reset(short_texts);
    anchor_chains_.Reset(texts_.size() - short_texts);
    short_bits_ = BitsFor(short_texts * 2, kShortBucketBits);
    anchor_bit_bits_ = BitsFor((texts_.size() - short_texts) * 32, kAnchorBitBits);
    short_lengths_.assign(size_t(1) << short_bits_, 0);
    short_counts_.assign((size_t(1) << short_bits_) * kLengthSlots, 0);
    anchor_bits_.assign((size_t(1) << anchor_bit_bits_) / 64, 0);
    for (size_t id = texts_.size(); id-- > 0;) {  // chains come out in ascending order
        const Text& text = texts_[id];
        if (!text.pending) continue;  // settled before the first append
        if (text.length < kAnchor) {
            short_chains_.Add(ShortKey(HashOf(text.bytes, text.length), text.length), int32_t(id),
                              texts_);
            const size_t bucket = ShortBucket(text.bytes, short_bits_);
            ++short_counts_[bucket * kLengthSlots + size_t(text.length)];
            short_lengths_[bucket] |= uint32_t(1) << (text.length - 1);
            ++pending_short_;
        } else {
            anchor_chains_.Add(AnchorHash(text.bytes + text.anchor), int32_t(id), texts_);
            pending_long_.push_back(int32_t(id));
        }
    }
    RebuildAnchorBits();
}

size_t PendingTextMatcher::AnchorBit(uint64_t hash) const {
    return size_t(hash >> (64 - anchor_bit_bits_));
}

void PendingTextMatcher::RebuildAnchorBits() {
    std::fill(anchor_bits_.begin(), anchor_bits_.end(), 0);
    size_t kept = 0;
    for (int32_t id : pending_long_) {
        const Text& text = texts_[size_t(id)];
        if (!text.pending) continue;
        pending_long_[kept++] = id;
        const size_t bit = AnchorBit(AnchorHash(text.bytes + text.anchor));
        anchor_bits_[bit / 64] |= uint64_t(1) << (bit % 64);
    }
    pending_long_.resize(kept);
    settled_long_ = 0;
}

// ---------------------------------------------------------------- matching

void PendingTextMatcher::Forget(const Text& text) {
    if (text.length >= kAnchor) {
        // Anchor chains drop settled texts as they are walked.
        if (++settled_long_ * 2 > pending_long_.size()) RebuildAnchorBits();
        return;
    }
    const size_t bucket = ShortBucket(text.bytes, short_bits_);
    if (--short_counts_[bucket * kLengthSlots + size_t(text.length)] == 0) {
        short_lengths_[bucket] &= ~(uint32_t(1) << (text.length - 1));
    }
    --pending_short_;
}

void PendingTextMatcher::Found(Text& text, int32_t start) {
    text.first = start;
    text.pending = false;
    Forget(text);
}

void PendingTextMatcher::Settle(int32_t id) {
    Text& text = texts_[size_t(id)];
    if (!text.pending) return;
    text.pending = false;
    if (prepared_) Forget(text);
}

void PendingTextMatcher::CheckAnchor(const uint8_t* data, int32_t used, int32_t position,
                                     uint64_t hash) {
    int32_t* link = anchor_chains_.Head(hash);
    if (link == nullptr) return;
    while (*link != kNone) {
        Text& text = texts_[size_t(*link)];
        if (!text.pending) {
            *link = text.next;  // settled or found: never looked at again
            continue;
        }
        const int32_t start = position - text.anchor;
        if (start >= 0) {
            if (int64_t(start) + text.length > used) {
                deferred_.push(Deferred{start + text.length, start, *link});
            } else if (SameHead(data + start, text.head) &&
                       std::memcmp(data + start, text.bytes, size_t(text.length)) == 0) {
                // The head is compared first: the buffer's bytes are at hand,
                // the text's are not.
                Found(text, start);
            }
        }
        link = &text.next;
    }
}

void PendingTextMatcher::CheckShort(const uint8_t* data, int32_t position, int32_t length,
                                    uint64_t hash) {
    int32_t* link = short_chains_.Head(ShortKey(hash, length));
    if (link == nullptr) return;
    while (*link != kNone) {
        Text& text = texts_[size_t(*link)];
        if (!text.pending) {
            *link = text.next;
            continue;
        }
        if (text.length == length &&
            std::memcmp(data + position, text.bytes, size_t(length)) == 0) {
            Found(text, position);
        }
        link = &text.next;
    }
}

void PendingTextMatcher::ScanAnchors(const uint8_t* data, int32_t old_used, int32_t new_used) {
    // Each position is looked at once, when its 8 bytes are all there.
    for (int32_t position = std::max(0, old_used - kAnchor + 1); position + kAnchor <= new_used;
         ++position) {
        const uint64_t hash = AnchorHash(data + position);
        const size_t bit = AnchorBit(hash);
        if ((anchor_bits_[bit / 64] >> (bit % 64) & 1) != 0) {
            CheckAnchor(data, new_used, position, hash);
        }
    }
}

void PendingTextMatcher::ScanShortTexts(const uint8_t* data, int32_t old_used, int32_t new_used) {
    // prefix_hash_[i % 16] is the hash of data[0..i); the values up to old_used
    // are kept from the previous call, which is all a string ending later needs.
    int32_t hashed = old_used;
    auto hash_up_to = [&](int32_t end) {
        for (; hashed < end; ++hashed) {
            prefix_hash_[(hashed + 1) % 16] = prefix_hash_[hashed % 16] * kBase + data[hashed];
        }
    };
    if (pending_short_ > 0) {
        static const uint64_t* const powers = [] {
            static uint64_t table[kLengthSlots];
            table[0] = 1;
            for (size_t i = 1; i < kLengthSlots; ++i) table[i] = table[i - 1] * kBase;
            return table;
        }();
        for (int32_t position = std::max(0, old_used - kLongestShort + 1);
             position + kShortest <= new_used; ++position) {
            const int32_t shortest = std::max(kShortest, old_used - position + 1);
            const int32_t longest = std::min(kLongestShort, new_used - position);
            const uint32_t lengths =
                short_lengths_[ShortBucket(data + position, short_bits_)] & LengthRange(shortest, longest);
            if (lengths == 0) continue;
            hash_up_to(position + (32 - std::countl_zero(lengths)));
            const uint64_t start = prefix_hash_[position % 16];
            for (uint32_t rest = lengths; rest != 0; rest &= rest - 1) {
                const int32_t length = std::countr_zero(rest) + 1;
                CheckShort(data, position, length,
                           prefix_hash_[(position + length) % 16] - start * powers[length]);
            }
        }
    }
    hash_up_to(new_used);
}

void PendingTextMatcher::Append(const uint8_t* data, int32_t old_used, int32_t new_used) {
    if (!prepared_) Prepare();
    if (new_used <= old_used) return;
    // Matches waiting for the rest of their text come first: for any one text
    // they start before every match the new bytes can hold.
    while (!deferred_.empty() && deferred_.top().end <= new_used) {
        const Deferred match = deferred_.top();
        deferred_.pop();
        Text& text = texts_[size_t(match.id)];
        if (text.pending && std::memcmp(data + match.start, text.bytes, size_t(text.length)) == 0) {
            Found(text, match.start);
        }
    }
    ScanAnchors(data, old_used, new_used);
    ScanShortTexts(data, old_used, new_used);
}
