// The elements of an array or structure, ordered by their keys in a splay
// tree. The tree owns its elements: deleting it deletes every element, which
// releases the element's Variable.
#pragma once

#include <cstdint>

#include "core/SplayTree.h"
#include "values/AggregateElement.h"

class AggregateElementTree : public SplayTree<AggregateElement, const AggregateKey&> {
   public:
    explicit AggregateElementTree(int ownsItems);
    // An owning tree holding a copy of every element of the other.
    AggregateElementTree(const AggregateElementTree& other);
    AggregateElementTree& operator=(const AggregateElementTree&) = delete;

    const AggregateKey& KeyOf(AggregateElement* item) override;
    int Compare(const AggregateKey& key, AggregateElement* item) override;

    // Adds delta to the index of every element whose index is at least from
    // (a negative from counts as 0). Callers only shift down into positions
    // they have emptied, so the key order never changes.
    void ShiftIndices(int32_t from, int32_t delta);
};
