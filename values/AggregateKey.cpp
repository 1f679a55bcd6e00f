/*
 * Keys copy and assign name and index, while the setters of the index empty the two text caches,
 * which IndexText and Display fill lazily from the current index or name.
 */
#include "values/AggregateKey.h"

#include <cstdio>

AggregateKey::AggregateKey() : index_(-1) {}

AggregateKey::AggregateKey(int32_t index) : index_(index < 0 ? 0 : index) {}

AggregateKey::AggregateKey(const char* name, int32_t length) : name_(name, length), index_(-1) {}

AggregateKey::AggregateKey(const String& name) : name_(name), index_(-1) {}

// A null name in the other key leaves this one default-made; the display cache starts empty and is
// rebuilt on demand.
AggregateKey::AggregateKey(const AggregateKey& other) : index_(other.index_) {
    if (!other.name_.IsNull()) name_ = other.name_;
}

AggregateKey& AggregateKey::operator=(const AggregateKey& other) {
    if (this == &other) return *this;
    index_ = other.index_;
    if (!other.name_.IsNull()) {
        name_ = other.name_;
    } else {
        name_.Reset();
    }
    // The cached display belongs to the old key, so it is dropped.
    display_.Reset();
    return *this;
}

void AggregateKey::EmptyCaches() {
    // Only texts that hold storage are emptied, so an empty length marks a cache to rebuild
    // without allocating one.
    if (name_.Capacity() > 0) name_.Assign("", 0);
    if (display_.Capacity() > 0) display_.Assign("", 0);
}

void AggregateKey::SetIndex(int32_t index) {
    index_ = index;
    EmptyCaches();
}

void AggregateKey::AddIndex(int32_t delta) {
    // Wraps instead of overflowing; callers keep indexes within range.
    index_ = static_cast<int32_t>(static_cast<uint32_t>(index_) + static_cast<uint32_t>(delta));
    EmptyCaches();
}

const String& AggregateKey::IndexText() const {
    // For an index key, name_ doubles as the cache of its decimal text: index 42 gives "42".
    if (index_ >= 0 && name_.Length() == 0) {
        char digits[16];
        int n = std::snprintf(digits, sizeof digits, "%d", index_);
        name_.Assign(digits, n);
    }
    return name_;
}

const String& AggregateKey::Display() const {
    // Index 3 gives "[3]" and member "x" gives ":x".
    if (display_.Length() == 0) {
        if (index_ >= 0) {
            char text[24];
            int n = std::snprintf(text, sizeof text, "[%d]", index_);
            display_.Assign(text, n);
        } else {
            display_.Assign(":", 1);
            display_ += name_;
        }
    }
    return display_;
}

int AggregateKey::Compare(const AggregateKey& a, const AggregateKey& b) {
    // A member key against an index key compares by index alone, so its -1 puts it first.
    if (a.index_ >= 0 || b.index_ >= 0) {
        if (a.index_ < b.index_) return -1;
        return a.index_ > b.index_ ? 1 : 0;
    }
    int32_t la = a.name_.Length();
    int32_t lb = b.name_.Length();
    // The shared prefix decides first; "ab" against "ABC" ties there, and the shorter length then
    // gives -1.
    int c = CompareNoCase(a.name_.Text(), b.name_.Text(), la < lb ? la : lb);
    if (c != 0) return c;
    if (la < lb) return -1;
    return la > lb ? 1 : 0;
}
