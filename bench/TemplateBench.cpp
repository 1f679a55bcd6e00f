// Template compilation throughput: parsing a template with the GLR parser, and parsing plus
// generating its code, over a page that repeats a block of text, items, conditions and loops.
#include <benchmark/benchmark.h>

#include <string>

#include "template/tcCompileContext.h"
#include "template/tcParser.h"
#include "values/Dictionary.h"
#include "values/SegmentManager.h"

namespace {

std::string Page(int blocks) {
    const std::string block =
        "<div class=\"row\">\n  <zkt:item name=\"price\" param=\"eur\">\n"
        "  <zkt:if expr=\"l.settings:count GT 1\">&zkte:price:label; items\n"
        "  <zkt:elseif expr=\"l.settings:count EQ 1\">one item<zkt:else>none</zkt:if>\n"
        "  <zkt:foreach iterator=\"p\" array=\"products\"><li>&zkta:p:name;</li></zkt:foreach>\n"
        "  </zkt:item>\n</div>\n";
    std::string page;
    for (int i = 0; i < blocks; i++) page += block;
    return page;
}

void BM_Parse(benchmark::State& state) {
    std::string page = Page(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        tcParser parser;
        parser.SetSource(page.data(), static_cast<int32_t>(page.size()));
        benchmark::DoNotOptimize(parser.Parse());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.size()));
}
BENCHMARK(BM_Parse)->Arg(10)->Arg(1000);

void BM_ParseAndGenerate(benchmark::State& state) {
    std::string page = Page(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        tcParser parser;
        parser.SetSource(page.data(), static_cast<int32_t>(page.size()));
        parser.Parse();
        Dictionary dictionary;
        tcCompileContext context("bench.zkc", nullptr, &dictionary, nullptr, 0);
        parser.Compile(&context);
        context.Segments()->StartSegment();
        context.GenerateItems();
        benchmark::DoNotOptimize(context.GenerateRender());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.size()));
}
BENCHMARK(BM_ParseAndGenerate)->Arg(10)->Arg(1000);

}  // namespace
