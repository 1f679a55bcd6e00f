// NameFilterTree: the set of names given with a tool's repeatable -f option,
// compared byte by byte (case matters). It owns its strings.
#pragma once

#include <cstring>

#include "assembler/RBTree.h"
#include "core/String.h"

class NameFilterTree : public RBTree<String, const char*> {
   public:
    NameFilterTree() : RBTree(1) {}

    const char* KeyOf(const String* item) const override { return item->Text(); }
    int Compare(const char* key, const String* item) const override {
        return std::strcmp(key, item->Text());
    }

    // Adds a copy of |name|; a name already held is not added twice.
    void Add(const char* name) {
        String* copy = new String(name);
        if (!Insert(copy)) delete copy;
    }
    // True when the filter is empty or holds |name|.
    bool Passes(const String& name) const { return Count() == 0 || Find(name.Text()) != nullptr; }
};
