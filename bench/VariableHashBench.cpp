// A variable table of 20,000 names, filled the way the assembler fills its globals (for each
// name a lookup, then an insert by dictionary identifier) and then searched for every name, once
// with ordinary names and once with names chosen to share one bucket of the 4,096. Names from
// outside (assembly text, user variables) can be chosen so; the colliding runs must stay within
// 3 x the ordinary ones. The names are in the dictionary before the clock starts.
//
//   build/release/bin/values_bench --benchmark_filter=VariableTable
//
// The colliding names are searched for once per run (about a second).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/JenkinsHash.h"
#include "values/Dictionary.h"
#include "values/VariableHash.h"

namespace {

constexpr int32_t kBucketBits = 12;
constexpr int32_t kCapacity = 512;
constexpr size_t kNames = 20000;

// "v" and eight hexadecimal digits of a counter: every name distinct, also without regard to
// case. With `colliding`, only the names that fall into bucket 0 are kept.
std::vector<std::string> MakeNames(bool colliding) {
    std::vector<std::string> names;
    char text[16];
    const uint32_t mask = (uint32_t(1) << kBucketBits) - 1;
    for (uint32_t i = 0; names.size() < kNames; ++i) {
        const int length = std::snprintf(text, sizeof text, "v%08x", i);
        if (colliding && (JenkinsHashNoCase(text, uint32_t(length), 0) & mask) != 0) continue;
        names.emplace_back(text, size_t(length));
    }
    return names;
}

// The names and a dictionary that holds them, identifier i for name i.
struct Workload {
    explicit Workload(bool colliding) : names(MakeNames(colliding)) {
        for (const std::string& name : names) dictionary.Add(name.data(), int32_t(name.size()));
    }
    std::vector<std::string> names;
    Dictionary dictionary;
};

const Workload& Names(bool colliding) {
    static const Workload ordinary(false);
    static const Workload chosen(true);
    return colliding ? chosen : ordinary;
}

void Fill(VariableHash& table, const std::vector<std::string>& names) {
    Variable* found = nullptr;
    for (size_t id = 0; id < names.size(); ++id) {
        if (!table.Lookup(&found, names[id].data(), int32_t(names[id].size()), false)) {
            table.InsertId(int32_t(id));
        }
    }
}

void BM_VariableTableInsert(benchmark::State& state) {
    const Workload& workload = Names(state.range(0) != 0);
    const std::vector<std::string>& names = workload.names;
    Dictionary* dictionary = const_cast<Dictionary*>(&workload.dictionary);
    for (auto _ : state) {
        VariableHash table(dictionary, kBucketBits, kCapacity, 0);
        Fill(table, names);
        benchmark::DoNotOptimize(table.Entries());
    }
    state.SetLabel(state.range(0) != 0 ? "colliding" : "ordinary");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(names.size()));
}
BENCHMARK(BM_VariableTableInsert)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_VariableTableLookup(benchmark::State& state) {
    const Workload& workload = Names(state.range(0) != 0);
    const std::vector<std::string>& names = workload.names;
    VariableHash table(const_cast<Dictionary*>(&workload.dictionary), kBucketBits, kCapacity, 0);
    Fill(table, names);
    for (auto _ : state) {
        int64_t found = 0;
        for (const std::string& name : names) {
            found += table.Find(-1, name.data(), int32_t(name.size()), nullptr) >= 0;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetLabel(state.range(0) != 0 ? "colliding" : "ordinary");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(names.size()));
}
BENCHMARK(BM_VariableTableLookup)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
