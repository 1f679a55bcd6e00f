#include "tools/CoverageTrees.h"

#include <algorithm>
#include <cstring>

#include "tools/CodeCoverageFile.h"

namespace {

constexpr size_t kFirstSlots = 64;

// Of the bytes up to the first NUL.
uint64_t NameHash(const char* name) {
    uint64_t hash = 0xCBF29CE484222325ull;
    for (const unsigned char* at = reinterpret_cast<const unsigned char*>(name); *at != 0; ++at) {
        hash = (hash ^ *at) * 0x100000001B3ull;
    }
    return hash ^ (hash >> 32);
}

// The bytes before the first NUL, at most eight, as a big-endian number padded
// with zero bytes: numbers compare as the bytes do.
uint64_t NamePrefix(const char* name) {
    uint64_t prefix = 0;
    bool ended = false;
    for (int i = 0; i < 8; ++i) {
        const unsigned char byte = ended ? 0 : static_cast<unsigned char>(name[i]);
        ended = byte == 0;
        prefix = (prefix << 8) | byte;
    }
    return prefix;
}

}  // namespace

CodeCoverageFileSet::~CodeCoverageFileSet() { Clear(); }

size_t CodeCoverageFileSet::SlotOf(const char* name, uint64_t hash) const {
    const size_t mask = slots_.size() - 1;
    size_t slot = static_cast<size_t>(hash) & mask;
    // The index is rebuilt after sorting, so its entries always name
    // sources_ as it is.
    while (slots_[slot] != 0 && std::strcmp(sources_[slots_[slot] - 1]->Name().Text(), name) != 0) {
        slot = (slot + 1) & mask;
    }
    return slot;
}

CodeCoverageFile* CodeCoverageFileSet::Find(const char* name) const {
    if (slots_.empty()) return nullptr;
    uint32_t index = slots_[SlotOf(name, NameHash(name))];
    return index != 0 ? sources_[index - 1] : nullptr;
}

void CodeCoverageFileSet::GrowIndex() {
    size_t size = slots_.empty() ? kFirstSlots : slots_.size();
    while ((sources_.size() + 1) * 2 > size) size *= 2;
    slots_.assign(size, 0);
    for (size_t i = 0; i < sources_.size(); ++i) {
        slots_[SlotOf(sources_[i]->Name().Text(), hashes_[i])] = static_cast<uint32_t>(i + 1);
    }
}

void CodeCoverageFileSet::Insert(CodeCoverageFile* source) {
    if ((sources_.size() + 1) * 2 > slots_.size()) GrowIndex();
    const uint64_t hash = NameHash(source->Name().Text());
    const size_t slot = SlotOf(source->Name().Text(), hash);
    sources_.push_back(source);
    hashes_.push_back(hash);
    slots_[slot] = static_cast<uint32_t>(sources_.size());
    sorted_ = false;
}

void CodeCoverageFileSet::Sort() {
    if (sorted_) return;
    // Each entry carries its name's first eight bytes as a number that orders
    // like the bytes, so most comparisons need not reach the names.
    struct Entry {
        uint64_t prefix;
        size_t index;
    };
    std::vector<Entry> order(sources_.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = {NamePrefix(sources_[i]->Name().Text()), i};
    std::sort(order.begin(), order.end(), [this](const Entry& a, const Entry& b) {
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        // Equal prefixes with a NUL among them are equal names.
        if ((a.prefix & 0xFF) == 0) return false;
        return std::strcmp(sources_[a.index]->Name().Text() + 8,
                           sources_[b.index]->Name().Text() + 8) < 0;
    });
    std::vector<CodeCoverageFile*> sources(order.size());
    std::vector<uint64_t> hashes(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        sources[i] = sources_[order[i].index];
        hashes[i] = hashes_[order[i].index];
    }
    sources_.swap(sources);
    hashes_.swap(hashes);
    // The index names positions in sources_: it is filled again.
    GrowIndex();
    sorted_ = true;
}

void CodeCoverageFileSet::Delete(CodeCoverageFile* source) { delete source; }

void CodeCoverageFileSet::Clear() {
    for (CodeCoverageFile* source : sources_) delete source;
    sources_.clear();
    hashes_.clear();
    slots_.clear();
    sorted_ = true;
}
