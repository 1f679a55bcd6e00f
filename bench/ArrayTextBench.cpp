// Builtins on inputs whose cost must follow their size, called through the test host:
// zirk_html_strip with a long allowed list beside the same text with a short one (goal: 600 KB
// of allowed tags under 50 ms), and keyword_in over an array of two elements whose highest index
// is far up, beside one whose indices are 1 and 2.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/hostbinding/TestHost.h"
#include "values/AggregateKey.h"
#include "values/Variable.h"

namespace {

struct Setup {
    Setup() {
        std::string error;
        if (host.Load(ZKB_SYSTEM_LIBRARY, &error) == nullptr) std::abort();
        if (host.Load(ZKB_STRING_LIBRARY, &error) == nullptr) std::abort();
        program = host.StartProgram("", "");
    }

    // Calls a builtin; the arguments are released afterwards.
    void Call(const char* name, const std::vector<Variable*>& arguments) {
        std::string text(name);
        Variable* result = host.Call(
            program, host.FindFunction(text.data(), static_cast<int>(text.size())), arguments);
        if (result == nullptr) std::abort();
        result->Release();
        for (Variable* argument : arguments) argument->Release();
    }

    TestHost host;
    TestProgram* program = nullptr;
};

Setup& Shared() {
    static Setup setup;
    return setup;
}

Variable* Text(const std::string& text) {
    return new Variable("", 0, text.data(), static_cast<int>(text.size()));
}

// About `bytes` of tags, half of them allowed.
std::string Tags(int64_t bytes) {
    std::string text;
    for (int i = 0; static_cast<int64_t>(text.size()) < bytes; i++) {
        text += "<t" + std::to_string(i % 2 == 0 ? i : -i) + ">x</t" + std::to_string(i) + ">";
    }
    return text;
}

// About `bytes` of allowed tag names.
std::string AllowedList(int64_t bytes) {
    std::string list;
    for (int i = 0; static_cast<int64_t>(list.size()) < bytes; i++) {
        list += "t" + std::to_string(i) + ", ";
    }
    return list;
}

void Strip(benchmark::State& state, const std::string& text, const std::string& allowed) {
    for (auto _ : state) Shared().Call("zirk_html_strip", {Text(text), Text(allowed)});
    state.SetBytesProcessed(state.iterations() *
                            static_cast<int64_t>(std::max(text.size(), allowed.size())));
}

void BM_HtmlStripLongAllowedList(benchmark::State& state) {
    Strip(state, Tags(16 << 10), AllowedList(state.range(0)));
}

// The linear case: the text as long as the list above, the allowed list short.
void BM_HtmlStripLongText(benchmark::State& state) {
    Strip(state, Tags(state.range(0)), AllowedList(64));
}

BENCHMARK(BM_HtmlStripLongAllowedList)
    ->RangeMultiplier(2)
    ->Range(150 << 10, 600 << 10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HtmlStripLongText)
    ->RangeMultiplier(2)
    ->Range(150 << 10, 600 << 10)
    ->Unit(benchmark::kMillisecond);

// Two keywords, at 1 and at the given index.
void BM_KeywordInSparse(benchmark::State& state) {
    for (auto _ : state) {
        Variable* words = new Variable();
        for (int index : {1, static_cast<int>(state.range(0))}) {
            Variable* word = Text("run");
            words->SetElement(AggregateKey(index), word);
            word->Release();
        }
        Shared().Call("keyword_in", {words, Text("running fast")});
    }
}
BENCHMARK(BM_KeywordInSparse)->Arg(2)->Arg(100000000)->Arg(2147483647);

}  // namespace
