/*
 * Keeps, for each covered bucket, a map of runs of equal names, ordered as the chain orders them,
 * plus an open-addressed table of pointers into that map for fast exact lookups. Key turns a name
 * into bytes whose length-then-unsigned order matches chain order, and KeyOrder compares them
 * eight bytes at a time. A bucket is built by Begin and then Append for each entry from the
 * chain's head; a null or out-of-order name clears it and marks it unordered. First and Place
 * answer only for ordered chains, and the slot pointers stay valid because map nodes never move.
 */
#include "values/VariableHashIndex.h"

#include <bit>
#include <cstring>
#include <functional>
#include <iterator>

#include "core/String.h"

std::string VariableHashIndex::Key(const char* name, int32_t length) {
    std::string key(name, static_cast<size_t>(length));
    // Flipping the top bit makes unsigned comparison follow signed bytes: 'a' (0x61) becomes 0xE1,
    // while byte 0xC3 (negative as signed) becomes 0x43 and so sorts before it.
    for (char& c : key) c = static_cast<char>(LowerAscii(c) ^ 0x80);
    return key;
}

namespace {

// Up to eight bytes as a number that orders as the bytes do (the first in the top byte).
inline uint64_t Word(const char* at, size_t length) {
    uint64_t word = 0;
    // A short tail fills the low-address bytes and the rest stay zero; both sides use the same
    // step, so the padding never decides the order.
    std::memcpy(&word, at, length);
    // Swapping on little-endian hosts puts the first byte on top: "ab" becomes 0x6162000000000000.
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    return word;
}

}  // namespace

bool VariableHashIndex::KeyOrder::operator()(const std::string& a, const std::string& b) const {
    // A shorter key sorts first whatever its bytes.
    if (a.size() != b.size()) return a.size() < b.size();
    // Eight bytes at a time: names chosen to collide tend to share long beginnings.
    const size_t length = a.size();
    for (size_t at = 0; at < length; at += 8) {
        const size_t step = length - at < 8 ? length - at : 8;
        const uint64_t left = Word(a.data() + at, step);
        const uint64_t right = Word(b.data() + at, step);
        if (left != right) return left < right;
    }
    return false;
}

VariableHashIndex::Chain::Chain(const Chain& other) : ordered(other.ordered), runs(other.runs) {
    // The slots point at the other chain's map nodes, so they are rebuilt over this chain's own
    // copy of the runs.
    Rebuild(other.slots_.size());
}

VariableHashIndex::Chain& VariableHashIndex::Chain::operator=(const Chain& other) {
    if (this != &other) {
        ordered = other.ordered;
        runs = other.runs;
        Rebuild(other.slots_.size());
    }
    return *this;
}

const VariableHashIndex::Run* VariableHashIndex::Chain::Find(const std::string& key) const {
    if (!slots_.empty()) {
        const size_t hash = std::hash<std::string>()(key);
        const size_t mask = slots_.size() - 1;
        for (size_t probe = 0; probe < kProbes; ++probe) {
            const Slot& slot = slots_[(hash + probe) & mask];
            // An empty slot ends the search, because Put takes the first free slot in the window
            // and slots are only ever emptied all at once.
            if (slot.run == nullptr) break;
            if (slot.hash == hash && slot.run->first == key) return &slot.run->second;
        }
    }
    // When every run found a slot, a miss in the table is final; otherwise the tree is searched.
    if (complete_) return nullptr;
    auto found = runs.find(key);
    return found == runs.end() ? nullptr : &found->second;
}

void VariableHashIndex::Chain::Remember(const Runs::value_type& run) {
    // At most half full, so that probes stay short for keys that hash well.
    if (2 * (used_ + 1) > slots_.size()) {
        Rebuild(slots_.empty() ? 64 : 2 * slots_.size());
    } else {
        Put(std::hash<std::string>()(run.first), &run);
    }
}

void VariableHashIndex::Chain::Clear() {
    runs.clear();
    slots_.clear();
    used_ = 0;
    complete_ = true;
}

void VariableHashIndex::Chain::Rebuild(size_t size) {
    slots_.assign(size, Slot{0, nullptr});
    used_ = 0;
    complete_ = true;
    // With no slots the mask would wrap, so nothing is placed.
    if (size == 0) return;
    for (const auto& run : runs) Put(std::hash<std::string>()(run.first), &run);
}

void VariableHashIndex::Chain::Put(size_t hash, const Runs::value_type* run) {
    const size_t mask = slots_.size() - 1;
    for (size_t probe = 0; probe < kProbes; ++probe) {
        Slot& slot = slots_[(hash + probe) & mask];
        if (slot.run == nullptr) {
            slot = Slot{hash, run};
            ++used_;
            return;
        }
    }
    // A run that finds no free slot within kProbes is left to the tree.
    complete_ = false;
}

// Any earlier state of the bucket is dropped, leaving it ordered and empty.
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
        chain.Remember(
            *chain.runs.emplace_hint(chain.runs.end(), std::move(key), Run{index, index}));
        return true;
    }
    // Neither key sorts before the other, so the name equals the last run and the entry extends
    // it.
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
    chain.Clear();
}

int32_t VariableHashIndex::First(int32_t bucket, const char* name, int32_t length) const {
    const Chain* chain = OrderedChain(bucket);
    if (chain == nullptr) return -1;
    const Run* run = chain->Find(Key(name, length));
    return run == nullptr ? -1 : run->first;
}

int32_t VariableHashIndex::Place(int32_t bucket, const char* name, int32_t length, int32_t index) {
    auto found = chains_.find(bucket);
    if (found == chains_.end() || !found->second.ordered) return -1;
    auto& runs = found->second.runs;
    std::string key = Key(name, length);
    // Names made by a program come in ascending order (numbered names) more often than not: a
    // name after the last run goes at the chain's end without a search of the tree, whose nodes
    // are far apart in memory once there are millions of them.
    if (!runs.empty() && KeyOrder()(std::prev(runs.end())->first, key)) {
        const int32_t previous = std::prev(runs.end())->second.last;
        found->second.Remember(*runs.emplace_hint(runs.end(), std::move(key), Run{index, index}));
        return previous;
    }
    auto run = runs.lower_bound(key);
    // lower_bound gives the first run not before the key; if the key is not before it either, they
    // are equal.
    if (run != runs.end() && !KeyOrder()(key, run->first)) {
        const int32_t previous = run->second.last;
        run->second.last = index;
        return previous;
    }
    // A new name goes after the last entry of the run just before it, or at the head when no run
    // precedes it.
    const int32_t previous = run == runs.begin() ? -1 : std::prev(run)->second.last;
    found->second.Remember(*runs.emplace_hint(run, std::move(key), Run{index, index}));
    return previous;
}
