#include "values/AggregateElementTree.h"

#include <vector>

#include "core/List.h"

AggregateElementTree::AggregateElementTree(int ownsItems)
    : SplayTree<AggregateElement, const AggregateKey&>(ownsItems) {}

AggregateElementTree::AggregateElementTree(const AggregateElementTree& other)
    : SplayTree<AggregateElement, const AggregateKey&>(1) {
    // The walk is in key order, so every insertion lands at the top of the
    // tree without a search.
    List<AggregateElement> elements(0);
    const_cast<AggregateElementTree&>(other).ToList(&elements);
    for (AggregateElement* e = elements.First(); e != nullptr; e = elements.Next()) {
        Insert(new AggregateElement(*e));
    }
}

const AggregateKey& AggregateElementTree::KeyOf(AggregateElement* item) { return item->Key(); }

int AggregateElementTree::Compare(const AggregateKey& key, AggregateElement* item) {
    return AggregateKey::Compare(key, item->Key());
}

void AggregateElementTree::ShiftIndices(int32_t from, int32_t delta) {
    if (delta == 0 || Count() == 0) return;
    if (from < 0) from = 0;
    // The elements are collected before any key changes, since the walk
    // from one element to the next goes by key.
    std::vector<AggregateElement*> moving;
    AggregateKey key(from);
    AggregateElement* e = Find(key);
    if (e == nullptr) e = Successor(key);
    while (e != nullptr) {
        moving.push_back(e);
        e = Successor(e->Key());
    }
    for (AggregateElement* m : moving) m->Key().AddIndex(delta);
}
