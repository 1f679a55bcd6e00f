// SearchableList<T>: a List<T> that finds its items by name. FindFirst starts at the head and
// FindNext goes on from the list's cursor, so a caller can find the first item of a name and then
// ask whether a second one follows. Compare decides what "the same name" means; by default it asks
// the item (T::CompareName), which for tag attributes ignores letter case.
#pragma once

#include "core/List.h"

template <class T>
class SearchableList : public List<T> {
   public:
    explicit SearchableList(int ownsItems) : List<T>(ownsItems) {}

    // The first item whose name compares equal, leaving the cursor on it; null (and the cursor
    // null) when there is none.
    virtual T* FindFirst(const char* name) {
        for (T* item = this->First(); item != nullptr; item = this->Next()) {
            if (Compare(name, item) == 0) return item;
        }
        return nullptr;
    }
    // Moves the cursor on once, then on over items of other names; the item reached or null.
    virtual T* FindNext(const char* name) {
        for (T* item = this->Next(); item != nullptr; item = this->Next()) {
            if (Compare(name, item) == 0) return item;
        }
        return nullptr;
    }
    // 0 when the item carries the name.
    virtual int Compare(const char* name, T* item) { return item->CompareName(name); }
};
