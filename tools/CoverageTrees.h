// The containers of the coverage tool: hits by line number, the code lines
// the compiler reports, and the sources by name, visited in byte order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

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

// The sources by name, compared byte by byte up to the first NUL; it owns
// them. A source is found through a hash index, in the same time however many
// there are; the sources are put in byte order of their names once, when they
// are first visited after an insertion.
class CodeCoverageFileSet {
   public:
    CodeCoverageFileSet() = default;
    ~CodeCoverageFileSet();
    CodeCoverageFileSet(const CodeCoverageFileSet&) = delete;
    CodeCoverageFileSet& operator=(const CodeCoverageFileSet&) = delete;

    // The source of this name, or null.
    CodeCoverageFile* Find(const char* name) const;
    // Takes |source|. REQUIRES: no source of its name is held.
    void Insert(CodeCoverageFile* source);
    int32_t Count() const { return static_cast<int32_t>(sources_.size()); }
    // Deletes the sources.
    void Clear();
    // Calls |visit| with each source in byte order of the names.
    template <typename Visitor>
    void ForEach(Visitor&& visit) {
        Sort();
        for (CodeCoverageFile* source : sources_) visit(source);
    }
    // As ForEach, deleting each source after its visit; the set is then empty.
    template <typename Visitor>
    void TakeEach(Visitor&& visit) {
        Sort();
        slots_.clear();
        hashes_.clear();
        for (CodeCoverageFile*& source : sources_) {
            visit(source);
            Delete(source);
            source = nullptr;
        }
        sources_.clear();
    }

   private:
    static void Delete(CodeCoverageFile* source);
    void Sort();
    // The slot of the index that holds |name|, or the free slot where it goes.
    size_t SlotOf(const char* name, uint64_t hash) const;
    void GrowIndex();

    std::vector<CodeCoverageFile*> sources_;
    std::vector<uint64_t> hashes_;  // of the name of sources_[i]
    // Open addressing: an index into sources_ + 1, 0 for a free slot; a power
    // of two, at most half full.
    std::vector<uint32_t> slots_;
    bool sorted_ = true;
};
