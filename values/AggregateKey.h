// The key of one element of an aggregate: an array index (0 or more) or a
// structure member name (index -1). Member names compare without regard to
// case. The key keeps two texts as caches, the decimal text of an index and
// the display form, built on demand and emptied whenever the index changes.
#pragma once

#include <cstdint>

#include "core/String.h"

class AggregateKey {
   public:
    // An empty member key.
    AggregateKey();
    // An index key; a negative index becomes 0.
    explicit AggregateKey(int32_t index);
    // A member key; a length of -1 means the name ends at its first NUL.
    AggregateKey(const char* name, int32_t length);
    explicit AggregateKey(const String& name);
    // Copies name and index; the display form is rebuilt on demand.
    AggregateKey(const AggregateKey& other);
    AggregateKey& operator=(const AggregateKey& other);

    bool IsIndex() const { return index_ >= 0; }
    int32_t Index() const { return index_; }
    void SetIndex(int32_t index);
    void AddIndex(int32_t delta);

    // The key read as text: the member name, or the index in decimal.
    const String& IndexText() const;
    // ":name" for a member, "[index]" for an index.
    const String& Display() const;

    // Key order: indexes numerically; member names byte by byte after
    // lower-casing over the shorter length, then the shorter name first.
    // Member keys (index -1) sort before index keys; a tree never mixes them.
    static int Compare(const AggregateKey& a, const AggregateKey& b);

   private:
    void EmptyCaches();

    mutable String name_;
    int32_t index_;
    mutable String display_;
};
