// Finds the first occurrence of each of a known set of texts (3 bytes or
// longer) in a byte buffer that grows by appends. Every text is registered
// before the buffer starts; each append looks only at the new bytes, and a
// text's first occurrence is recorded as soon as all its bytes are in the
// buffer. The dictionary's compaction registers its entries here, so that
// asking "does this text occur yet, and where first?" costs one lookup, and
// the work of an append does not depend on how long the buffer already is.
//
// Texts of 3 to 7 bytes are matched whole, by hash. Longer texts are found by
// an anchor (AnchorIndex): 8 of their bytes, or 16 for texts of 16 bytes or
// more, whose rarity keeps false leads few. Each place an anchor occurs is
// compared with the whole text, at once or, when the rest of the text is not
// in the buffer yet, as soon as it is.
//
// A text that the caller has settled (Settle) is no longer looked for. Buffer
// positions and lengths are below 2 GiB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <queue>
#include <vector>

#include "values/AnchorIndex.h"
#include "values/PendingText.h"

class PendingTextMatcher {
   public:
    static constexpr int32_t kMinLength = 3;

    PendingTextMatcher() = default;
    PendingTextMatcher(const PendingTextMatcher&) = delete;
    PendingTextMatcher& operator=(const PendingTextMatcher&) = delete;

    // Registers a text of at least kMinLength bytes, which must stay valid
    // while the matcher is used, and returns its number. REQUIRES: no Append yet.
    int32_t Register(const uint8_t* text, int32_t length);
    void Reserve(size_t texts) { texts_.reserve(texts); }

    // Looks for registered texts in the bytes data[old_used..new_used) add.
    // When those bytes are exactly text `appended` (settled before), its own
    // anchor there need not be looked at.
    void Append(const uint8_t* data, int32_t old_used, int32_t new_used, int32_t appended = -1);

    // First occurrence of text `id` in the buffer so far, or -1.
    int32_t FirstOccurrence(int32_t id) const {
        const int32_t first = texts_[size_t(id)].first;
        return first >= 0 ? first : -1;
    }

    // Stops looking for text `id`.
    void Settle(int32_t id);

   private:
    // A text whose anchor occurs where its end is not in the buffer yet:
    // compared once the buffer reaches `end`.
    struct Deferred {
        int32_t end;
        int32_t start;
        int32_t id;
        bool operator>(const Deferred& other) const { return end > other.end; }
    };

    void Prepare();
    void Found(PendingText& text, int32_t start);
    void Forget(const PendingText& text);
    AnchorIndex* AnchorsOf(const PendingText& text);
    void Compare(const uint8_t* data, int32_t used, int32_t id, int32_t start);
    void CheckShort(const uint8_t* data, int32_t position, int32_t length, uint64_t hash);
    void ScanShortTexts(const uint8_t* data, int32_t old_used, int32_t new_used);

    std::vector<PendingText> texts_;
    bool prepared_ = false;

    // Texts of 3 to 7 bytes: by the hash of the whole text; which lengths are
    // pending per bucket of their first 3 bytes (bit l-1 for length l).
    PendingTextChains short_chains_;
    std::vector<uint32_t> short_lengths_;
    std::vector<uint32_t> short_counts_;   // per bucket and length
    int32_t short_first_bytes_[256] = {};  // pending texts per first byte
    int short_bits_ = 0;                   // log2 of the number of buckets
    int32_t pending_short_ = 0;

    AnchorIndex narrow_{8};  // texts of 8 to 15 bytes
    AnchorIndex wide_{16};   // texts of 16 bytes or more
    std::priority_queue<Deferred, std::vector<Deferred>, std::greater<Deferred>> deferred_;
};
