/*
 * Registered texts are sorted by Prepare on the first Append. Texts of 3 to 7 bytes go into hash
 * chains keyed by their whole bytes, with per-bucket masks of pending lengths and per-first-byte
 * counts that let most buffer positions be skipped. Longer texts go to the narrow or wide
 * AnchorIndex. Each Append then completes deferred matches whose end has arrived, scans the new
 * bytes for anchors through Compare, and finally scans for short texts. Found and Settle both end
 * a text's pending state and, through Forget, take it out of the counts and masks so these keep
 * describing only pending texts.
 */
#include "values/PendingTextMatcher.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr int32_t kNone = -1;
constexpr int32_t kShortest = PendingTextMatcher::kMinLength;
constexpr int32_t kLongestShort = 7;
constexpr int32_t kWide = 16;
constexpr size_t kLengthSlots = kLongestShort + 1;
constexpr uint64_t kBase = 0x100000001B3ull;  // multiplier of the polynomial hash
// Buckets of short texts follow their number, between these powers of two.
constexpr int kShortBucketBits[] = {6, 14};

// Spreads every input bit over the whole key, since PendingTextChains needs a well mixed high
// half.
uint64_t Mix(uint64_t key) {
    key ^= key >> 33;
    key *= 0xFF51AFD7ED558CCDull;
    key ^= key >> 33;
    key *= 0xC4CEB9FE1A85EC53ull;
    key ^= key >> 33;
    return key;
}

// The length goes into the top byte before mixing, so equal hashes of different lengths get
// different keys.
uint64_t ShortKey(uint64_t hash, int32_t length) { return Mix(hash ^ (uint64_t(length) << 56)); }

// The same hash is taken of registered texts and of buffer bytes, so equal bytes give equal keys.
uint64_t HashOf(const uint8_t* bytes, int32_t length) {
    uint64_t hash = 0;
    for (int32_t i = 0; i < length; ++i) hash = hash * kBase + bytes[i];
    return hash;
}

// Reads three bytes, so callers need position + 3 within the buffer; the top bits of the
// multiplied prefix pick the bucket.
size_t ShortBucket(const uint8_t* bytes, int bits) {
    const uint64_t prefix = uint64_t(bytes[0]) | uint64_t(bytes[1]) << 8 | uint64_t(bytes[2]) << 16;
    return size_t((prefix * 0x9E3779B97F4A7C15ull) >> (64 - bits));
}

// Bits l-1 for every length l in first..last.
uint32_t LengthRange(int32_t first, int32_t last) {
    if (first > last) return 0;
    // For lengths 3 to 5: (1 << 5) - 1 is 0b11111, the mask clears 0b11, leaving 0b11100, bits 2
    // to 4.
    return ((uint32_t(1) << last) - 1) & ~((uint32_t(1) << (first - 1)) - 1);
}

bool SameHead(const uint8_t* bytes, uint64_t head) {
    uint64_t here;
    std::memcpy(&here, bytes, sizeof here);
    return here == head;
}

}  // namespace

int32_t PendingTextMatcher::Register(const uint8_t* text, int32_t length) {
    uint64_t head = 0;
    // Texts under 8 bytes keep a zero head; Compare reads the head, and only the anchor scan calls
    // Compare.
    if (length >= 8) std::memcpy(&head, text, sizeof head);
    texts_.push_back(PendingText{head, text, length, 0, PendingText::kPending, kNone});
    return int32_t(texts_.size() - 1);
}

AnchorIndex* PendingTextMatcher::AnchorsOf(const PendingText& text) {
    if (text.length <= kLongestShort) return nullptr;
    return text.length < kWide ? &narrow_ : &wide_;
}

void PendingTextMatcher::Prepare() {
    prepared_ = true;
    std::vector<int32_t> narrow;
    std::vector<int32_t> wide;
    size_t short_texts = 0;
    for (size_t id = 0; id < texts_.size(); ++id) {
        const PendingText& text = texts_[id];
        if (!text.Pending()) continue;  // settled before the first append
        if (text.length <= kLongestShort) {
            ++short_texts;
        } else {
            (text.length < kWide ? narrow : wide).push_back(int32_t(id));
        }
    }
    narrow_.Prepare(texts_, narrow);
    wide_.Prepare(texts_, wide);

    short_bits_ = kShortBucketBits[0];
    // Buckets double from 2^6 up to at most 2^14 until they number at least twice the short texts:
    // 100 texts give 256 buckets.
    while (short_bits_ < kShortBucketBits[1] && (size_t(1) << short_bits_) < short_texts * 2) {
        ++short_bits_;
    }
    short_chains_.Reset(short_texts);
    short_lengths_.assign(size_t(1) << short_bits_, 0);
    short_counts_.assign((size_t(1) << short_bits_) * kLengthSlots, 0);
    for (size_t id = texts_.size(); id-- > 0;) {  // chains come out in ascending order
        const PendingText& text = texts_[id];
        if (!text.Pending() || text.length > kLongestShort) continue;
        short_chains_.Add(ShortKey(HashOf(text.bytes, text.length), text.length), int32_t(id),
                          texts_);
        const size_t bucket = ShortBucket(text.bytes, short_bits_);
        // Counts per bucket and length let Forget clear a length bit only when the last pending
        // text of that length leaves the bucket.
        ++short_counts_[bucket * kLengthSlots + size_t(text.length)];
        ++short_first_bytes_[text.bytes[0]];
        short_lengths_[bucket] |= uint32_t(1) << (text.length - 1);
        ++pending_short_;
    }
}

void PendingTextMatcher::Forget(const PendingText& text) {
    if (AnchorIndex* anchors = AnchorsOf(text)) {
        // Anchored texts are removed by their index, which is handed the whole text list.
        anchors->Settled(texts_);
        return;
    }
    const size_t bucket = ShortBucket(text.bytes, short_bits_);
    --short_first_bytes_[text.bytes[0]];
    if (--short_counts_[bucket * kLengthSlots + size_t(text.length)] == 0) {
        short_lengths_[bucket] &= ~(uint32_t(1) << (text.length - 1));
    }
    --pending_short_;
}

void PendingTextMatcher::Found(PendingText& text, int32_t start) {
    text.first = start;
    Forget(text);
}

void PendingTextMatcher::Settle(int32_t id) {
    PendingText& text = texts_[size_t(id)];
    if (!text.Pending()) return;
    // Before Prepare nothing is counted yet, so marking the text is enough; Prepare then skips it.
    text.first = kNone;
    if (prepared_) Forget(text);
}

void PendingTextMatcher::Compare(const uint8_t* data, int32_t used, int32_t id, int32_t start) {
    PendingText& text = texts_[size_t(id)];
    // The end is computed in 64 bits; a text not yet complete is compared once the buffer reaches
    // its end.
    if (int64_t(start) + text.length > used) {
        deferred_.push(Deferred{start + text.length, start, id});
    } else if (SameHead(data + start, text.head) &&
               std::memcmp(data + start, text.bytes, size_t(text.length)) == 0) {
        // The head is compared first: the buffer's bytes are at hand, the
        // text's are not.
        Found(text, start);
    }
}

void PendingTextMatcher::CheckShort(const uint8_t* data, int32_t position, int32_t length,
                                    uint64_t hash) {
    int32_t* link = short_chains_.Head(ShortKey(hash, length));
    if (link == nullptr) return;
    while (*link != kNone) {
        PendingText& text = texts_[size_t(*link)];
        // Texts no longer pending are unlinked in place, since link points at the field that
        // refers to this one.
        if (!text.Pending()) {
            *link = text.next;
            continue;
        }
        // Texts sharing the chain may differ in length or bytes, so both are confirmed.
        if (text.length == length &&
            std::memcmp(data + position, text.bytes, size_t(length)) == 0) {
            Found(text, position);
        }
        link = &text.next;
    }
}

void PendingTextMatcher::ScanShortTexts(const uint8_t* data, int32_t old_used, int32_t new_used) {
    // Short texts are all registered before the first append: once none is pending, none
    // will be.
    if (pending_short_ == 0) return;
    // Starting six bytes back catches short texts that cross into the new bytes: with old_used 10,
    // positions begin at 4.
    for (int32_t position = std::max(0, old_used - kLongestShort + 1);
         position + kShortest <= new_used; ++position) {
        if (short_first_bytes_[data[position]] == 0) continue;  // most bytes start none
        // Each length tried must reach at least one new byte, so a text wholly in old bytes is not
        // found again: at position 4 with old_used 10, only length 7 can qualify.
        const int32_t shortest = std::max(kShortest, old_used - position + 1);
        const int32_t longest = std::min(kLongestShort, new_used - position);
        const uint32_t lengths = short_lengths_[ShortBucket(data + position, short_bits_)] &
                                 LengthRange(shortest, longest);
        // Rarely any: the few bytes are hashed only then.
        for (uint32_t rest = lengths; rest != 0; rest &= rest - 1) {
            // Lowest set bit first, so lengths are tried in ascending order.
            const int32_t length = std::countr_zero(rest) + 1;
            CheckShort(data, position, length, HashOf(data + position, length));
        }
    }
}

void PendingTextMatcher::Append(const uint8_t* data, int32_t old_used, int32_t new_used,
                                int32_t appended) {
    // Preparing here is why every text must be registered before the first Append.
    if (!prepared_) Prepare();
    // An empty append also leaves deferred matches waiting.
    if (new_used <= old_used) return;
    // Matches waiting for the rest of their text come first: for any one text
    // they start before every match the new bytes can hold.
    while (!deferred_.empty() && deferred_.top().end <= new_used) {
        // The queue hands out the smallest end first.
        const Deferred match = deferred_.top();
        deferred_.pop();
        PendingText& text = texts_[size_t(match.id)];
        // The text may have been found or settled while it waited.
        if (text.Pending() &&
            std::memcmp(data + match.start, text.bytes, size_t(text.length)) == 0) {
            Found(text, match.start);
        }
    }
    auto compare = [&](int32_t id, int32_t start) { Compare(data, new_used, id, start); };
    // Where the appended text's anchor lies, when nothing else could be found there.
    const AnchorIndex* own_index = nullptr;
    int32_t own_anchor = kNone;
    // own_anchor is the buffer offset of the appended text's anchor, set only when that text is
    // anchored and its index reports Alone for it.
    if (appended != kNone) {
        const PendingText& text = texts_[size_t(appended)];
        own_index = AnchorsOf(text);
        if (own_index != nullptr && own_index->Alone(appended)) own_anchor = old_used + text.anchor;
    }
    AnchorIndex::Scan(narrow_, wide_, texts_, data, old_used, new_used, own_index, own_anchor,
                      compare);
    // Short texts are scanned after the anchors.
    ScanShortTexts(data, old_used, new_used);
}
