// Finds the first occurrence of each of a known set of short texts (3 to
// kMaxLength bytes) in a byte buffer that grows by appends. Every text is
// registered before the buffer starts; each append scans only the new string
// ends, and a text's first occurrence is recorded as soon as all its bytes are
// in the buffer. The dictionary's compaction registers its short entries here,
// so that asking "does this text occur yet, and where first?" costs one lookup.
//
// A text that the caller has settled (Settle) is no longer looked for. Buffer
// positions and lengths are below 2 GiB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class PendingTextMatcher {
public:
    static constexpr int32_t kMinLength = 3;
    static constexpr int32_t kMaxLength = 32;

    PendingTextMatcher() = default;
    PendingTextMatcher(const PendingTextMatcher&) = delete;
    PendingTextMatcher& operator=(const PendingTextMatcher&) = delete;

    // Registers a text of kMinLength..kMaxLength bytes, which must stay valid
    // while the matcher is used, and returns its number.
    int32_t Register(const uint8_t* text, int32_t length);

    // Scans data[old_used..new_used) for new occurrences of registered texts.
    void Append(const uint8_t* data, int32_t old_used, int32_t new_used);

    // First occurrence of text `id` in the buffer so far, or -1.
    int32_t FirstOccurrence(int32_t id) const { return texts_[size_t(id)].first; }

    // Stops looking for text `id`.
    void Settle(int32_t id);

private:
    struct Text {
        const uint8_t* bytes;
        uint64_t hash;
        int32_t length;
        int32_t first;       // -1 until found
        int32_t next_equal;  // next text with the same hash and length, or -1
        bool pending;
    };
    struct Slot {
        uint64_t key;  // hash mixed with the length; 0 marks a free slot
        int32_t head;  // first text with this key
    };

    void Prepare();
    void Forget(const Text& text);
    void Check(const uint8_t* data, int32_t position, int32_t length, uint64_t hash);
    int32_t FindSlot(uint64_t key) const;
    size_t FilterBit(uint64_t key) const;

    std::vector<Text> texts_;
    bool prepared_ = false;
    std::vector<Slot> slots_;          // key -> first text, open addressing
    std::vector<uint64_t> filter_;     // one bit per key, checked before the slots
    std::vector<uint32_t> lengths_;    // per 3-byte prefix bucket: bit l-1 = texts of length l pending
    std::vector<uint32_t> counts_;     // per prefix bucket and length: pending texts
    uint64_t prefix_hash_[64] = {};    // hash of data[0..i) for the last 64 values of i
};
