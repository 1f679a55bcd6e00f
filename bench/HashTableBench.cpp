// Insertion into and lookup in HashTable<String> as the table grows: the time per key must
// stay flat from a thousand to a million keys (a compiler interns some 234,000 string
// constants from a 50 MB source).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "core/HashTable.h"
#include "core/String.h"

namespace {

std::vector<String> MakeKeys(int count) {
    std::vector<String> keys;
    keys.reserve(count);
    char text[32];
    for (int i = 0; i < count; i++) {
        int n = std::snprintf(text, sizeof text, "constant_%d", i);
        keys.emplace_back(text, n);
    }
    return keys;
}

void BM_HashTableInsert(benchmark::State& state) {
    std::vector<String> keys = MakeKeys(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // The sizes every program asks for: 12 bucket bits, 512 entries.
        HashTable<String> table(0, 1, 12, 512);
        for (String& key : keys) table.Insert(&key);
        benchmark::DoNotOptimize(table.Count());
    }
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HashTableInsert)->RangeMultiplier(10)->Range(1000, 1000000)->Complexity(benchmark::oN);

void BM_HashTableFind(benchmark::State& state) {
    std::vector<String> keys = MakeKeys(static_cast<int>(state.range(0)));
    HashTable<String> table(0, 1, 12, 512);
    for (String& key : keys) table.Insert(&key);
    for (auto _ : state) {
        for (const String& key : keys)
            benchmark::DoNotOptimize(table.Find(key.Text(), key.Length()));
    }
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HashTableFind)->RangeMultiplier(10)->Range(1000, 1000000)->Complexity(benchmark::oN);

}  // namespace
