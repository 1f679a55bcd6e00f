// The ordered containers of the coverage tool: hits by line number, the code
// lines the compiler reports, and the sources by name in byte order.
#pragma once

#include <cstdint>

#include "assembler/RBTree.h"
#include "tools/CodeCoverageLine.h"

class CodeCoverageFile;

class CodeCoverageLineTree : public RBTree<CodeCoverageLine, int> {
   public:
    CodeCoverageLineTree() : RBTree(1) {}
    int KeyOf(const CodeCoverageLine* item) const override { return item->line; }
    int Compare(int key, const CodeCoverageLine* item) const override {
        return key < item->line ? -1 : (key > item->line ? 1 : 0);
    }
};

// A set of line numbers; it owns its integers.
class CodeLineTree : public RBTree<int, int> {
   public:
    CodeLineTree() : RBTree(1) {}
    int KeyOf(const int* item) const override { return *item; }
    int Compare(int key, const int* item) const override {
        return key < *item ? -1 : (key > *item ? 1 : 0);
    }
    // Adds |line| unless it is already held.
    void Add(int line) {
        int* item = new int(line);
        if (!Insert(item)) delete item;
    }
};

// The sources by name, compared byte by byte; it owns them.
class CodeCoverageFileTree : public RBTree<CodeCoverageFile, const char*> {
   public:
    CodeCoverageFileTree();
    ~CodeCoverageFileTree() override;
    const char* KeyOf(const CodeCoverageFile* item) const override;
    int Compare(const char* key, const CodeCoverageFile* item) const override;
};
