// The element and array operations of Variable.
#include <cstdint>
#include <utility>
#include <vector>

#include "core/List.h"
#include "values/AggregateElementTree.h"
#include "values/Variable.h"
#include "values/VariableInternal.h"

namespace {

// The highest array index. Index sums below are worked in int64_t and checked against this bound,
// so a shift or an offset never wraps an int32_t.
constexpr int64_t kMaxIndex = INT32_MAX;

// The elements of an array whose index lies in first .. last, retained, so
// that a range read from an array keeps its Variables while the array
// itself is changed.
std::vector<std::pair<int32_t, Variable*>> TakeRange(AggregateElementTree* tree, int64_t first,
                                                     int64_t last) {
    std::vector<std::pair<int32_t, Variable*>> range;
    // The range is empty when first exceeds last, when it starts above kMaxIndex, or when it ends
    // below 0.
    if (first > last || first > kMaxIndex || last < 0) return range;
    // The search starts from key first - 1, so the next element after it is the first one at or
    // above first. With first below 1 the key is 0, and an element at index 0 is looked up
    // directly, because a next-element search from 0 would pass it.
    AggregateKey key(static_cast<int32_t>(first < 1 ? 0 : first - 1));
    AggregateElement* e = first < 1 ? tree->Find(key) : nullptr;
    if (e == nullptr) e = tree->Successor(key);
    while (e != nullptr && e->Key().Index() <= last) {
        Variable* v = e->Variable();
        // Each Variable is retained here, so the vector must go to ReleaseRange.
        v->Retain();
        range.emplace_back(e->Key().Index(), v);
        // The walk moves on from the index just taken. Indexes therefore come out ascending, and
        // range.back() holds the highest.
        key.SetIndex(e->Key().Index());
        e = tree->Successor(key);
    }
    return range;
}

// Whether an element of a range read from start on, placed from position on, would land past
// the last index.
bool LandsPastLastIndex(const std::vector<std::pair<int32_t, Variable*>>& range, int32_t start,
                        int32_t position) {
    // Only the highest element matters, since the range is ascending. It lands at position +
    // (back.first - start); for example, start 3, position 10 and highest index 7 give 14. The sum
    // is done in 64 bits.
    return !range.empty() &&
           static_cast<int64_t>(position) + range.back().first - start > kMaxIndex;
}

// Drops the references TakeRange took and empties the vector, so a second call releases nothing.
void ReleaseRange(std::vector<std::pair<int32_t, Variable*>>& range) {
    for (auto& item : range) item.second->Release();
    range.clear();
}

}  // namespace

bool Variable::KindMatches(const AggregateKey& key) const {
    // A Variable without a tree holds no elements of either kind. An index key needs an array, and
    // any other key needs a structure.
    if (tree_ == nullptr) return false;
    return key.IsIndex() ? aggregate_kind_ == kArray : aggregate_kind_ == kStructure;
}

Variable* Variable::Element(const AggregateKey& key, bool create) {
    // A reference works on its target, and a callback structure answers through CallbackElement.
    if (form_ == Form::kReference) return target_->Element(key, create);
    if (form_ == Form::kCallbackStruct) return CallbackElement(key, create);
    return PlainElement(key, create);
}

Variable* Variable::PlainElement(const AggregateKey& key, bool create) {
    bool matches = KindMatches(key);
    // Without create, a kind mismatch answers null and leaves the value untouched.
    if (!matches && !create) return nullptr;
    SelfHold hold(this, tree_ != nullptr);
    if (matches) {
        AggregateElement* found = tree_->Find(key);
        // An existing element is returned even when create is set.
        if (found != nullptr) return found->Variable();
        if (!create) return nullptr;
    } else {
        // A value of the other sort is lost.
        InstallTree(new AggregateElementTree(1), key.IsIndex() ? kArray : kStructure);
    }
    // The new element is put into the tree, and the Variable returned is the element's own, not a
    // new reference for the caller.
    AggregateElement* element = new AggregateElement(key);
    tree_->Insert(element);
    return element->Variable();
}

void Variable::SetElement(const AggregateKey& key, Variable* variable) {
    if (form_ == Form::kReference) {
        target_->SetElement(key, variable);
        return;
    }
    SelfHold hold(this, tree_ != nullptr);
    if (KindMatches(key)) {
        AggregateElement* found = tree_->Find(key);
        if (found != nullptr) {
            // An existing element keeps its key and only exchanges its Variable.
            found->SetVariable(variable);
            return;
        }
    } else {
        // The value becomes an empty aggregate of the key's kind. The kind is checked again so
        // that the insert only goes into a matching tree.
        MakeAggregate(key.IsIndex() ? kArray : kStructure);
        if (!KindMatches(key)) return;
    }
    tree_->Insert(new AggregateElement(key, variable));
}

void Variable::InsertArrayElement(int32_t index, Variable* variable) {
    if (form_ == Form::kReference) {
        target_->InsertArrayElement(index, variable);
        return;
    }
    SelfHold hold(this, tree_ != nullptr);
    if (tree_ == nullptr || aggregate_kind_ != kArray) {
        MakeAggregate(kArray);
        if (tree_ == nullptr || aggregate_kind_ != kArray) return;
        // The array was just made empty, so any index below 1 becomes the first index, 1.
        if (index < 1) index = 1;
    } else {
        // Either way an element would go past the last index: the highest moved up by one, or
        // a new one placed after it. The array stays as it is.
        int32_t max = ArrayMax();
        // When the highest index is already kMaxIndex, nothing is inserted.
        if (max >= kMaxIndex) return;
        if (index >= 1) {
            // Elements at index and above move up by one to open the slot; for example, with 1, 2,
            // 3, inserting at 2 moves 2 and 3 to 3 and 4.
            tree_->ShiftIndices(index, 1);
        } else {
            // An index below 1 appends after the highest element: highest 3 gives 4, and an empty
            // array gives 1.
            index = max + 1;
        }
    }
    tree_->Insert(new AggregateElement(AggregateKey(index), variable));
}

void Variable::DeleteElement(const AggregateKey& key, bool shift) {
    if (form_ == Form::kReference) {
        target_->DeleteElement(key, shift);
        return;
    }
    if (!KindMatches(key)) return;
    // KindMatches passed, so a tree exists here.
    SelfHold hold(this, true);
    delete tree_->Remove(key);
    // A shift closes the gap by moving every higher index down one. It is skipped at kMaxIndex,
    // where index + 1 would overflow.
    if (aggregate_kind_ == kArray && shift && key.Index() < kMaxIndex) {
        tree_->ShiftIndices(key.Index() + 1, -1);
    }
}

void Variable::DeleteArrayElements(int32_t start, int32_t count, bool shift) {
    if (form_ == Form::kReference) {
        target_->DeleteArrayElements(start, count, shift);
        return;
    }
    // A count below -1 has no meaning; it is refused rather than read as a
    // shift upwards.
    if (start <= 0 || count < -1) return;
    SelfHold hold(this, tree_ != nullptr);
    MakeAggregate(kArray);
    if (tree_ == nullptr || aggregate_kind_ != kArray) return;
    // A count of -1 deletes through kMaxIndex. Otherwise start 3 and count 2 give last 4, and
    // count 0 gives last 2, so nothing is deleted.
    int64_t last = count == -1 ? kMaxIndex : static_cast<int64_t>(start) + count - 1;
    AggregateKey before(start - 1);
    // Each pass asks again for the next element after start - 1, because the element just removed
    // can no longer be stepped from.
    for (AggregateElement* e = tree_->Successor(before); e != nullptr && e->Key().Index() <= last;
         e = tree_->Successor(before)) {
        delete tree_->Remove(e->Key());
    }
    int64_t from = static_cast<int64_t>(start) + count;
    // In the example, from is 5, so elements 5 and up move down by 2 (5 becomes 3).
    if (count > 0 && shift && from <= kMaxIndex) {
        tree_->ShiftIndices(static_cast<int32_t>(from), -count);
    }
}

void Variable::ArrayMerge(Variable* source, int32_t start, int32_t count, int32_t position,
                          bool byValue) {
    if (form_ == Form::kReference) {
        target_->ArrayMerge(source, start, count, position, byValue);
        return;
    }
    SelfHold hold(this, tree_ != nullptr);
    MakeAggregate(kArray);
    if (tree_ == nullptr || aggregate_kind_ != kArray) return;
    Variable* from = source->RealIdentity();
    if (from->AggregateType() != kArray || from->ElementTree() == nullptr) return;
    // Defaults: start falls back to the source's lowest index, but never below 1. A negative count
    // runs through the source's highest index, so highest 9 from start 4 gives count 6, and an
    // empty source gives 0. A position below 1 appends after this array's highest index.
    if (start < 1) {
        start = from->ArrayMin();
        if (start < 1) start = 1;
    }
    if (count < 0) {
        int32_t max = from->ArrayMax();
        count = max > 0 ? static_cast<int32_t>(static_cast<int64_t>(max) + 1 - start) : 0;
    }
    if (position < 1) {
        int32_t max = ArrayMax();
        if (max >= kMaxIndex) return;
        position = max + 1;
    }
    if (count < 1) return;
    // The range is taken aside before the destination moves, so merging an
    // array into itself reads the range as it stood.
    auto range = TakeRange(from->ElementTree(), start, static_cast<int64_t>(start) + count - 1);
    // A merge that would move an element, or place one, past the last index is refused whole
    // rather than wrap an index round or drop part of the range.
    int64_t max = ArrayMax();
    // The first test covers existing elements at or above position that the shift would push past
    // kMaxIndex. The second covers the placed range itself.
    if ((max >= position && max + count > kMaxIndex) ||
        LandsPastLastIndex(range, start, position)) {
        ReleaseRange(range);
        return;
    }
    // Elements at position and up move up by count, leaving a gap. Each range element then lands
    // at position + (its index - start): start 2 and position 10 put source index 3 at 11. Holes
    // in the source stay holes.
    tree_->ShiftIndices(position, count);
    for (auto& item : range) {
        int64_t index = static_cast<int64_t>(position) + item.first - start;
        AggregateKey key(static_cast<int32_t>(index));
        if (byValue) {
            // By value, each element gets its own copy. The reference from new is released once
            // SetElement has stored it.
            Variable* copy = new Variable(*item.second);
            SetElement(key, copy);
            copy->Release();
        } else {
            // By reference, the source and this array share the same Variable.
            SetElement(key, item.second);
        }
    }
    ReleaseRange(range);
}

void Variable::ArrayCopy(Variable* source, int32_t start, int32_t count, int32_t position,
                         bool byValue) {
    if (form_ == Form::kReference) {
        target_->ArrayCopy(source, start, count, position, byValue);
        return;
    }
    SelfHold hold(this, tree_ != nullptr);
    MakeAggregate(kArray);
    if (tree_ == nullptr || aggregate_kind_ != kArray) return;
    Variable* from = source->RealIdentity();
    if (from->AggregateType() != kArray || from->ElementTree() == nullptr) return;
    // Unlike a merge, an empty source ends the copy here instead of clamping start to 1.
    if (start <= 0) {
        start = from->ArrayMin();
        if (start <= 0) return;
    }
    if (count < 0) {
        int32_t max = from->ArrayMax();
        if (max <= 0) return;
        count = static_cast<int32_t>(static_cast<int64_t>(max) + 1 - start);
    }
    if (position <= 0) {
        int32_t max = ArrayMax();
        if (max >= kMaxIndex) return;
        position = max + 1;
    }
    // Copying an array onto the same place within itself by reference would change nothing, so it
    // is skipped.
    if (from == this && start == position && !byValue) return;
    // Every source element is read before any is overwritten, which is what
    // an overlapping copy within one array needs.
    auto range = TakeRange(from->ElementTree(), start, static_cast<int64_t>(start) + count - 1);
    // A copy that would place an element past the last index is refused whole, as a merge is.
    if (LandsPastLastIndex(range, start, position)) {
        ReleaseRange(range);
        return;
    }
    // Nothing shifts: destination elements at the target indexes are replaced, and those the range
    // has no element for are kept.
    for (auto& item : range) {
        int64_t index = static_cast<int64_t>(position) + item.first - start;
        AggregateKey key(static_cast<int32_t>(index));
        if (byValue) {
            Variable* copy = new Variable(*item.second);
            SetElement(key, copy);
            copy->Release();
        } else {
            SetElement(key, item.second);
        }
    }
    ReleaseRange(range);
}

int32_t Variable::ArrayCollapse() {
    if (form_ == Form::kReference) return target_->ArrayCollapse();
    // A scalar or a structure has nothing to renumber and answers 0.
    if (tree_ == nullptr || aggregate_kind_ != kArray) return 0;
    List<AggregateElement> elements(0);
    tree_->ToList(&elements);
    int32_t n = 0;
    // Keys are renumbered in place, 1 to n, in the order ToList gives. The count of elements is
    // returned.
    for (AggregateElement* e = elements.First(); e != nullptr; e = elements.Next()) {
        e->Key().SetIndex(++n);
    }
    return n;
}

int32_t Variable::ArrayMax() {
    if (form_ == Form::kReference) return target_->ArrayMax();
    // Answers 0 when there is no tree or it is empty. The kind is not checked.
    AggregateElement* e = tree_ != nullptr ? tree_->Maximum() : nullptr;
    return e != nullptr ? e->Key().Index() : 0;
}

int32_t Variable::ArrayMin() {
    if (form_ == Form::kReference) return target_->ArrayMin();
    AggregateElement* e = tree_ != nullptr ? tree_->Minimum() : nullptr;
    return e != nullptr ? e->Key().Index() : 0;
}

int32_t Variable::ArrayNext(int32_t index) {
    if (form_ == Form::kReference) return target_->ArrayNext(index);
    if (tree_ == nullptr) return 0;
    // 0 means a scalar or no further element, and -1 means a structure. A negative index searches
    // from 0.
    if (aggregate_kind_ != kArray) return -1;
    AggregateElement* e = tree_->Successor(AggregateKey(index < 0 ? 0 : index));
    return e != nullptr ? e->Key().Index() : 0;
}

int32_t Variable::ArrayPrevious(int32_t index) {
    if (form_ == Form::kReference) return target_->ArrayPrevious(index);
    if (tree_ == nullptr) return 0;
    if (aggregate_kind_ != kArray) return -1;
    AggregateElement* e = tree_->Predecessor(AggregateKey(index < 0 ? 0 : index));
    return e != nullptr ? e->Key().Index() : 0;
}

int32_t Variable::ElementsUsed() {
    if (form_ == Form::kReference) return target_->ElementsUsed();
    // Counts the elements of either kind.
    return tree_ != nullptr ? tree_->Count() : 0;
}

void Variable::MakeAggregate(int32_t kind) {
    if (form_ == Form::kReference) {
        target_->MakeAggregate(kind);
        return;
    }
    // Kinds other than structure and array are ignored. An aggregate already of the kind keeps its
    // elements; otherwise a fresh empty tree replaces the old value.
    if (kind != kStructure && kind != kArray) return;
    if (tree_ != nullptr && aggregate_kind_ == kind) return;
    SelfHold hold(this, tree_ != nullptr);
    InstallTree(new AggregateElementTree(1), kind);
}
