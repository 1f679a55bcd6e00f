/*
 * Gives each of the profiler's ordered trees its key and its three-way comparison: KeyOf takes the
 * key from an item, and Compare orders a key against an item as negative, zero or positive. The
 * function and sort trees use the item itself as its key and leave the order to the key type's own
 * Compare. The edge tree keys each edge by its function's address. The process index puts numeric
 * ids first and NaN ids after them, ordered by text.
 */
#include "tools/ProfileTrees.h"

#include <cmath>
#include <cstring>
#include <functional>

#include "tools/ProcessProfile.h"
#include "tools/ProfileFunction.h"
#include "tools/ProfileFunctionGraph.h"

ProfileFunctionTree::ProfileFunctionTree(int32_t owns_items) : RBTree(owns_items) {}
ProfileFunctionTree::~ProfileFunctionTree() = default;

const ProfileFunctionKey* ProfileFunctionTree::KeyOf(const ProfileFunction* item) const {
    return item;
}

int ProfileFunctionTree::Compare(const ProfileFunctionKey* key, const ProfileFunction* item) const {
    // The stored function is seen as its key, so a lookup key and a stored function are compared
    // by one rule.
    return key->Compare(static_cast<const ProfileFunctionKey*>(item));
}

ProfileFunctionGraphTree::ProfileFunctionGraphTree(int32_t owns_items) : RBTree(owns_items) {}
ProfileFunctionGraphTree::~ProfileFunctionGraphTree() = default;

const ProfileFunction* ProfileFunctionGraphTree::KeyOf(const ProfileFunctionGraph* item) const {
    return item->Function();
}

int ProfileFunctionGraphTree::Compare(const ProfileFunction* key,
                                      const ProfileFunctionGraph* item) const {
    // Each function exists once, so the object is its identity. The order of
    // the edges is never shown (the reports sort them by time first, then by
    // the other function's file and name), so the cheap order of addresses
    // does.
    std::less<const ProfileFunction*> before;
    // std::less gives a total order even on the addresses of unrelated objects, where the built-in
    // < promises none.
    if (before(key, item->Function())) return -1;
    return before(item->Function(), key) ? 1 : 0;
}

ProfileFunctionSortTree::ProfileFunctionSortTree(int32_t owns_items) : RBTree(owns_items) {}
ProfileFunctionSortTree::~ProfileFunctionSortTree() = default;

const ProfileFunctionSort* ProfileFunctionSortTree::KeyOf(const ProfileFunction* item) const {
    return item;
}

int ProfileFunctionSortTree::Compare(const ProfileFunctionSort* key,
                                     const ProfileFunction* item) const {
    return key->Compare(static_cast<const ProfileFunctionSort*>(item));
}

ProfileFunctionGraphSortTree::ProfileFunctionGraphSortTree(int32_t owns_items)
    : RBTree(owns_items) {}
ProfileFunctionGraphSortTree::~ProfileFunctionGraphSortTree() = default;

const ProfileFunctionSort* ProfileFunctionGraphSortTree::KeyOf(
    const ProfileFunctionGraph* item) const {
    return item;
}

int ProfileFunctionGraphSortTree::Compare(const ProfileFunctionSort* key,
                                          const ProfileFunctionGraph* item) const {
    return key->Compare(item);
}

ProcessProfileIndex::ProcessProfileIndex() : SplayTree(0) {}
ProcessProfileIndex::~ProcessProfileIndex() = default;

// The key points at the process's own id text, so it stays valid only while that process does.
ProcessKey ProcessProfileIndex::KeyOf(ProcessProfile* item) {
    return ProcessKey{item->ProcessId(), &item->ProcessIdText()};
}

// For two NaN ids the text decides, byte by byte as unsigned bytes, then the shorter first: "nan"
// against "nan1" finds three equal bytes and returns -1.
int ProcessProfileIndex::Compare(ProcessKey key, ProcessProfile* item) {
    double other = item->ProcessId();
    bool key_nan = std::isnan(key.number);
    bool other_nan = std::isnan(other);
    if (key_nan != other_nan) return key_nan ? 1 : -1;
    // Numbers compare by value, so 0 and -0 are one id.
    if (!key_nan) return key.number < other ? -1 : (other < key.number ? 1 : 0);
    const String& text = item->ProcessIdText();
    int shorter = key.text->Length() < text.Length() ? key.text->Length() : text.Length();
    int order = std::memcmp(key.text->Text(), text.Text(), shorter);
    if (order != 0) return order < 0 ? -1 : 1;
    return key.text->Length() < text.Length() ? -1 : (key.text->Length() > text.Length() ? 1 : 0);
}
