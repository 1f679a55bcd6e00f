// ProfileEdgeIndex: the call-graph edges of one process by caller and callee:
// the callee's edge in the caller and the caller's edge in the callee, found
// with one hash probe where each would otherwise be searched in its
// function's tree. An index only: the functions own the edges.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class ProfileFunction;
class ProfileFunctionGraph;

class ProfileEdgeIndex {
   public:
    struct Pair {
        const ProfileFunction* caller = nullptr;  // null: an empty slot
        const ProfileFunction* callee = nullptr;
        ProfileFunctionGraph* callee_edge = nullptr;  // in the caller's callees
        ProfileFunctionGraph* caller_edge = nullptr;  // in the callee's callers
    };

    // The edges between |caller| and |callee|, made through the functions the
    // first time; valid until the next call.
    const Pair& Find(ProfileFunction* caller, ProfileFunction* callee);

   private:
    size_t SlotOf(const ProfileFunction* caller, const ProfileFunction* callee) const;
    void Grow();

    std::vector<Pair> slots_;  // open addressing, a power of two, at most half full
    size_t used_ = 0;
};
