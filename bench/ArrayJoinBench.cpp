// The text of an array: its elements joined by commas, which must take time linear in the
// joined length (100,000 elements within about 10 x the time of 10,000).
#include <benchmark/benchmark.h>

#include "values/AggregateKey.h"
#include "values/Variable.h"

namespace {

void BM_ArrayText(benchmark::State& state) {
    Variable* array = new Variable();
    for (int i = 1; i <= state.range(0); i++) {
        Variable* element = new Variable(nullptr, 0, "element", -1);
        array->SetElement(AggregateKey(i), element);
        element->Release();
    }
    for (auto _ : state) benchmark::DoNotOptimize(array->Value().Length());
    array->Release();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ArrayText)->Arg(10000)->Arg(100000);

}  // namespace
