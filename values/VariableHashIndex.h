// A side index over the long chains of a VariableHash, so that finding a name, or the place of a
// new entry, in a chain of thousands of names that share a bucket is a logarithmic search instead
// of a walk. The chains themselves (their order is part of the compiled-file format) stay as they
// are; the index mirrors them. For each bucket it covers it keeps the chain's runs of equal names
// (equal without regard to case) in chain order, each with its first and last entry.
//
// A covered chain that is not in the order inserts make (only a damaged file gives one), or that
// holds an entry without a name, is marked unordered; the table walks such a chain as before.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

class VariableHashIndex {
   public:
    // Starts covering a bucket, with no entries yet and in order.
    void Begin(int32_t bucket);
    // Adds the next entry of a chain being indexed from its head; false, with the chain marked
    // unordered, for a null name or one that sorts before the entry added last.
    bool Append(int32_t bucket, const char* name, int32_t length, int32_t index);

    bool Covers(int32_t bucket) const { return chains_.count(bucket) != 0; }
    // Covered and in order: the other operations may be used.
    bool Ordered(int32_t bucket) const;
    void MarkUnordered(int32_t bucket);

    // Records a new entry of the name and answers the entry after which it goes in the chain
    // (after every entry of an equal name), or -1 when it goes at the head; the caller links it
    // there.
    int32_t Place(int32_t bucket, const char* name, int32_t length, int32_t index);
    // The first entry of the name in the chain, or -1.
    int32_t First(int32_t bucket, const char* name, int32_t length) const;

   private:
    // A name as a key: its bytes folded to lower case, each with its top bit flipped, so that
    // keys ordered by length and then as unsigned bytes are in the order of chains (by length,
    // then by CompareNoCase, which takes bytes as signed values).
    static std::string Key(const char* name, int32_t length);
    struct KeyOrder {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    struct Run {
        int32_t first;
        int32_t last;
    };
    using Runs = std::map<std::string, Run, KeyOrder>;

    // One indexed chain. Exact lookups first try an open-addressed table of the runs, within
    // kProbes slots of the key's hash; the table only speeds them up: a run it cannot place
    // that near leaves it incomplete, and then what it does not find is looked up in the tree.
    class Chain {
       public:
        static constexpr size_t kProbes = 16;

        Chain() = default;
        Chain(const Chain& other);
        Chain& operator=(const Chain& other);
        Chain(Chain&&) = default;
        Chain& operator=(Chain&&) = default;

        // The run of a key, or null.
        const Run* Find(const std::string& key) const;
        // Records a run just added to `runs`.
        void Remember(const Runs::value_type& run);
        void Clear();

        bool ordered = true;
        Runs runs;

       private:
        struct Slot {
            size_t hash;
            const Runs::value_type* run;  // null: free
        };
        void Rebuild(size_t size);
        void Put(size_t hash, const Runs::value_type* run);

        std::vector<Slot> slots_;
        size_t used_ = 0;
        bool complete_ = true;
    };

    const Chain* OrderedChain(int32_t bucket) const;

    std::unordered_map<int32_t, Chain> chains_;
};
