// A text that compaction looks for in its growing buffer, and chains of such
// texts by a 64-bit key (PendingTextMatcher, AnchorIndex).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct PendingText {
    static constexpr int32_t kPending = -2;

    uint64_t head;         // the first 8 bytes, for texts of 8 bytes or more
    const uint8_t* bytes;  // not owned
    int32_t length;
    int32_t anchor;  // offset of the slice the text is found by
    // The first occurrence in the buffer; kPending while the text is looked
    // for, -1 when it stopped being looked for without being found.
    int32_t first;
    int32_t next;  // next text in the same chain, or -1

    bool Pending() const { return first == kPending; }
};

// Open addressing from the high half of a 64-bit key (which must be well
// mixed) to the first text of a chain linked through PendingText::next. Keys
// that share their high half share a chain, which costs comparisons, never
// matches. Texts that stop being pending are unlinked as chains are walked.
class PendingTextChains {
   public:
    void Reset(size_t keys);
    void Add(uint64_t key, int32_t id, std::vector<PendingText>& texts);
    // The link that holds the chain's first text, or null without a chain.
    int32_t* Head(uint64_t key);
    // Asks for the memory Head(key) looks at first.
    void Prefetch(uint64_t key) const {
        __builtin_prefetch(&slots_[SlotKey(key) & (slots_.size() - 1)]);
    }

   private:
    struct Slot {
        uint32_t key;  // 0 marks a free slot
        int32_t head;
    };
    static uint32_t SlotKey(uint64_t key) {
        const uint32_t high = uint32_t(key >> 32);
        return high == 0 ? 1 : high;
    }
    std::vector<Slot> slots_;
};

inline void PendingTextChains::Reset(size_t keys) {
    size_t slots = 64;
    while (slots < keys * 2) slots *= 2;
    slots_.assign(slots, Slot{0, -1});
}

inline void PendingTextChains::Add(uint64_t key, int32_t id, std::vector<PendingText>& texts) {
    const uint32_t slot_key = SlotKey(key);
    const size_t mask = slots_.size() - 1;
    size_t i = slot_key & mask;
    while (slots_[i].key != 0 && slots_[i].key != slot_key) i = (i + 1) & mask;
    slots_[i].key = slot_key;
    texts[size_t(id)].next = slots_[i].head;
    slots_[i].head = id;
}

inline int32_t* PendingTextChains::Head(uint64_t key) {
    const uint32_t slot_key = SlotKey(key);
    const size_t mask = slots_.size() - 1;
    for (size_t i = slot_key & mask;; i = (i + 1) & mask) {
        if (slots_[i].key == slot_key) return &slots_[i].head;
        if (slots_[i].key == 0) return nullptr;
    }
}
