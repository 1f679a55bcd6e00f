#include "tools/ProfileEdgeIndex.h"

#include "tools/ProfileFunction.h"

namespace {

constexpr size_t kFirstSlots = 64;

}  // namespace

size_t ProfileEdgeIndex::SlotOf(const ProfileFunction* caller,
                                const ProfileFunction* callee) const {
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
    std::vector<Pair> old;
    old.swap(slots_);
    slots_.resize(old.empty() ? kFirstSlots : old.size() * 2);
    for (const Pair& pair : old) {
        if (pair.caller != nullptr) slots_[SlotOf(pair.caller, pair.callee)] = pair;
    }
}

const ProfileEdgeIndex::Pair& ProfileEdgeIndex::Find(ProfileFunction* caller,
                                                     ProfileFunction* callee) {
    if ((used_ + 1) * 2 > slots_.size()) Grow();
    Pair& pair = slots_[SlotOf(caller, callee)];
    if (pair.caller == nullptr) {
        pair.caller = caller;
        pair.callee = callee;
        pair.callee_edge = caller->CalleeEdge(callee);
        pair.caller_edge = callee->CallerEdge(caller);
        ++used_;
    }
    return pair;
}
