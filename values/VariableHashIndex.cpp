#include "values/VariableHashIndex.h"

#include <cstring>
#include <iterator>

#include "core/String.h"

std::string VariableHashIndex::Key(const char* name, int32_t length) {
    std::string key(name, static_cast<size_t>(length));
    for (char& c : key) c = static_cast<char>(LowerAscii(c) ^ 0x80);
    return key;
}

bool VariableHashIndex::KeyOrder::operator()(const std::string& a, const std::string& b) const {
    if (a.size() != b.size()) return a.size() < b.size();
    return std::memcmp(a.data(), b.data(), a.size()) < 0;
}

void VariableHashIndex::Begin(int32_t bucket) { chains_[bucket] = Chain(); }

bool VariableHashIndex::Append(int32_t bucket, const char* name, int32_t length, int32_t index) {
    Chain& chain = chains_[bucket];
    if (!chain.ordered) return false;
    if (name == nullptr) {
        MarkUnordered(bucket);
        return false;
    }
    std::string key = Key(name, length);
    const KeyOrder order;
    if (chain.runs.empty() || order(chain.runs.rbegin()->first, key)) {
        chain.runs.emplace_hint(chain.runs.end(), std::move(key), Run{index, index});
        return true;
    }
    if (!order(key, chain.runs.rbegin()->first)) {
        chain.runs.rbegin()->second.last = index;
        return true;
    }
    MarkUnordered(bucket);
    return false;
}

const VariableHashIndex::Chain* VariableHashIndex::OrderedChain(int32_t bucket) const {
    auto found = chains_.find(bucket);
    return found != chains_.end() && found->second.ordered ? &found->second : nullptr;
}

bool VariableHashIndex::Ordered(int32_t bucket) const { return OrderedChain(bucket) != nullptr; }

void VariableHashIndex::MarkUnordered(int32_t bucket) {
    Chain& chain = chains_[bucket];
    chain.ordered = false;
    chain.runs.clear();
}

int32_t VariableHashIndex::First(int32_t bucket, const char* name, int32_t length) const {
    const Chain* chain = OrderedChain(bucket);
    if (chain == nullptr) return -1;
    auto found = chain->runs.find(Key(name, length));
    return found == chain->runs.end() ? -1 : found->second.first;
}

int32_t VariableHashIndex::Place(int32_t bucket, const char* name, int32_t length,
                                 int32_t index) {
    auto found = chains_.find(bucket);
    if (found == chains_.end() || !found->second.ordered) return -1;
    auto& runs = found->second.runs;
    std::string key = Key(name, length);
    auto run = runs.lower_bound(key);
    if (run != runs.end() && !KeyOrder()(key, run->first)) {
        const int32_t previous = run->second.last;
        run->second.last = index;
        return previous;
    }
    const int32_t previous = run == runs.begin() ? -1 : std::prev(run)->second.last;
    runs.emplace_hint(run, std::move(key), Run{index, index});
    return previous;
}
