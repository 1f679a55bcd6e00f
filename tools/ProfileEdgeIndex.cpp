/*
 * Finds the pair of edges between a caller and a callee in an open-addressed hash table, keyed by
 * the two function pointers and probed linearly from the slot the hash picks. Find grows the table
 * before each lookup so that it stays at most half full. It asks the two functions to make their
 * edges only the first time a pair is seen, and later calls return the stored pointers.
 */
#include "tools/ProfileEdgeIndex.h"

#include "tools/ProfileFunction.h"

namespace {

// The table's size at its first growth; doubling from it keeps every size a power of two, which
// the mask in SlotOf needs.
constexpr size_t kFirstSlots = 64;

}  // namespace

size_t ProfileEdgeIndex::SlotOf(const ProfileFunction* caller,
                                const ProfileFunction* callee) const {
    // Mixes both pointers into one hash and masks its top 32 bits; the probe stops at the pair's
    // slot or at the first empty one, and it always ends because the table is never full.
    uint64_t hash = reinterpret_cast<uintptr_t>(caller) * 0x9E3779B97F4A7C15ull ^
                    reinterpret_cast<uintptr_t>(callee);
    hash *= 0xC2B2AE3D27D4EB4Full;
    size_t mask = slots_.size() - 1;
    size_t slot = static_cast<size_t>(hash >> 32) & mask;
    while (slots_[slot].caller != nullptr &&
           (slots_[slot].caller != caller || slots_[slot].callee != callee)) {
        slot = (slot + 1) & mask;
    }
    return slot;
}

void ProfileEdgeIndex::Grow() {
    // The larger table is made first: where that runs out of memory, the
    // index is as it was.
    std::vector<Pair> grown(slots_.empty() ? kFirstSlots : slots_.size() * 2);
    // After the swap, |grown| holds the old slots, and each pair is put back into the larger
    // table; used_ stays as it was because no pair is lost.
    grown.swap(slots_);
    for (const Pair& pair : grown) {
        if (pair.caller != nullptr) slots_[SlotOf(pair.caller, pair.callee)] = pair;
    }
}

const ProfileEdgeIndex::Pair& ProfileEdgeIndex::Find(ProfileFunction* caller,
                                                     ProfileFunction* callee) {
    // Growing before the probe keeps used_ + 1 pairs within half the slots: 64 slots hold up to 32
    // pairs, and the 33rd pair doubles the table first. Growth moves pairs, so a reference
    // returned earlier may no longer be valid.
    if ((used_ + 1) * 2 > slots_.size()) Grow();
    Pair& pair = slots_[SlotOf(caller, callee)];
    if (pair.caller == nullptr) {
        // The pair is filled once both edges are made.
        ProfileFunctionGraph* callee_edge = caller->CalleeEdge(callee);
        ProfileFunctionGraph* caller_edge = callee->CallerEdge(caller);
        pair.caller = caller;
        pair.callee = callee;
        pair.callee_edge = callee_edge;
        pair.caller_edge = caller_edge;
        ++used_;
    }
    return pair;
}
