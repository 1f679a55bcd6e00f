// Finds the first occurrence of each of a known set of texts (3 bytes or
// longer) in a byte buffer that grows by appends. Every text is registered
// before the buffer starts; each append looks only at the new bytes, and a
// text's first occurrence is recorded as soon as all its bytes are in the
// buffer. The dictionary's compaction registers its entries here, so that
// asking "does this text occur yet, and where first?" costs one lookup, and
// the work of an append does not depend on how long the buffer already is.
//
// Texts of 3 to 7 bytes are matched whole, by hash. A longer text is matched
// by an anchor: 8 of its bytes, chosen among its candidates to be a slice that
// few texts hold, so that it occurs rarely. Every place the buffer holds a
// pending anchor is compared with the whole text, at once or, when the rest
// of the text is not in the buffer yet, as soon as it is.
//
// A text that the caller has settled (Settle) is no longer looked for. Buffer
// positions and lengths are below 2 GiB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <queue>
#include <vector>

class PendingTextMatcher {
public:
    static constexpr int32_t kMinLength = 3;
    static constexpr int32_t kAnchor = 8;

    PendingTextMatcher() = default;
    PendingTextMatcher(const PendingTextMatcher&) = delete;
    PendingTextMatcher& operator=(const PendingTextMatcher&) = delete;

    // Registers a text of at least kMinLength bytes, which must stay valid
    // while the matcher is used, and returns its number. REQUIRES: no Append yet.
    int32_t Register(const uint8_t* text, int32_t length);
    void Reserve(size_t texts) { texts_.reserve(texts); }

    // Looks for registered texts in the bytes data[old_used..new_used) add.
    void Append(const uint8_t* data, int32_t old_used, int32_t new_used);

    // First occurrence of text `id` in the buffer so far, or -1.
    int32_t FirstOccurrence(int32_t id) const { return texts_[size_t(id)].first; }

    // Stops looking for text `id`.
    void Settle(int32_t id);

private:
    struct Text {
        uint64_t head;  // the first 8 bytes (texts of kAnchor bytes or more)
        const uint8_t* bytes;
        int32_t length;
        int32_t anchor;  // offset of the anchor in a text of kAnchor bytes or more
        int32_t first;   // -1 until found
        int32_t next;    // next text with the same key, or -1
        bool pending;
    };

    // Open addressing from the high half of a 64-bit key (well mixed) to the
    // first text of its chain. Keys that share their high half share a chain,
    // which costs comparisons, never matches.
    class Chains {
    public:
        void Reset(size_t keys);
        void Add(uint64_t key, int32_t id, std::vector<Text>& texts);
        int32_t* Head(uint64_t key);

    private:
        struct Slot {
            uint32_t key;  // 0 marks a free slot
            int32_t head;
        };
        std::vector<Slot> slots_;
    };

    // A match whose text runs past the buffer's end: compared once the buffer
    // reaches `end`.
    struct Deferred {
        int32_t end;
        int32_t start;
        int32_t id;
        bool operator>(const Deferred& other) const { return end > other.end; }
    };

    void Prepare();
    void ChooseAnchors();
    void RebuildAnchorBits();
    size_t AnchorBit(uint64_t hash) const;
    void Found(Text& text, int32_t start);
    void Forget(const Text& text);
    void CheckAnchor(const uint8_t* data, int32_t used, int32_t position, uint64_t hash);
    void CheckShort(const uint8_t* data, int32_t position, int32_t length, uint64_t hash);
    void ScanAnchors(const uint8_t* data, int32_t old_used, int32_t new_used);
    void ScanShortTexts(const uint8_t* data, int32_t old_used, int32_t new_used);

    std::vector<Text> texts_;
    bool prepared_ = false;
    int32_t pending_short_ = 0;

    // Texts of 3 to 7 bytes: by the hash of the whole text; which lengths are
    // pending per bucket of their first 3 bytes (bit l-1 for length l).
    Chains short_chains_;
    std::vector<uint32_t> short_lengths_;
    std::vector<uint32_t> short_counts_;  // per bucket and length
    int short_bits_ = 0;                  // log2 of the number of buckets
    uint64_t prefix_hash_[16] = {};       // hash of data[0..i) for the last 16 values of i

    // Longer texts: by their anchor, behind one bit per anchor hash. The bits
    // are made again from the pending texts once half of them have gone, so
    // that the anchors of placed texts stop costing lookups.
    Chains anchor_chains_;
    std::vector<uint64_t> anchor_bits_;
    int anchor_bit_bits_ = 0;  // log2 of the number of bits
    std::vector<int32_t> pending_long_;
    size_t settled_long_ = 0;
    std::priority_queue<Deferred, std::vector<Deferred>, std::greater<Deferred>> deferred_;
};
