#include "tools/CoverageTrees.h"

#include <cstring>

#include "tools/CodeCoverageFile.h"

CodeCoverageFileTree::CodeCoverageFileTree() : RBTree(1) {}
CodeCoverageFileTree::~CodeCoverageFileTree() = default;

const char* CodeCoverageFileTree::KeyOf(const CodeCoverageFile* item) const {
    return item->Name().Text();
}

int CodeCoverageFileTree::Compare(const char* key, const CodeCoverageFile* item) const {
    return std::strcmp(key, item->Name().Text());
}
