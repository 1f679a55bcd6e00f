// Template compilation throughput: parsing a template with the GLR parser, and parsing plus
// generating its code, over a page that repeats a block of text, items, conditions and loops;
// and the whole compilation up to the compacted dictionary the writer stores, over pages of many
// distinct items or of repeated fragments, whose call texts share long prefixes and suffixes.
// The time of those must grow linearly with the page (4 MB of fragments within 5 x 1 MB), also
// for a page of many distinct globals.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "assembler/Function.h"
#include "assembler/FunctionManager.h"
#include "template/ExpressionCompiler.h"
#include "template/tcCompileContext.h"
#include "template/tcParser.h"
#include "values/Dictionary.h"
#include "values/Segment.h"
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

enum class Until { kCode, kCompactedDictionary };

// Parsing, tree compilation, code generation and, when asked, the compaction of the dictionary,
// as the writer does before it stores the dictionary.
void Compile(benchmark::State& state, const std::string& page, Until until) {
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
        if (until == Until::kCompactedDictionary) {
            dictionary.Compact();
            benchmark::DoNotOptimize(dictionary.Blocks().First());
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.size()));
}

void BM_ParseAndGenerate(benchmark::State& state) {
    Compile(state, Page(static_cast<int>(state.range(0))), Until::kCode);
}
BENCHMARK(BM_ParseAndGenerate)->Arg(10)->Arg(1000);

// A page of about `bytes` bytes made of one tag repeated; %d in the tag is the tag's number.
std::string TagPage(const char* tag, int64_t bytes) {
    std::string page;
    char buffer[1024];
    for (int i = 0; int64_t(page.size()) < bytes; i++) {
        std::snprintf(buffer, sizeof buffer, tag, i);
        page += buffer;
    }
    return page;
}

void CompileWhole(benchmark::State& state, const std::string& page) {
    Compile(state, page, Until::kCompactedDictionary);
}

void BM_CompileDistinctItems(benchmark::State& state) {
    CompileWhole(state, TagPage("<zkt:item name=\"item%d\" param=\"eur\"/>\n", state.range(0)));
}
BENCHMARK(BM_CompileDistinctItems)
    ->Arg(256 << 10)
    ->Arg(1 << 20)
    ->Arg(4 << 20)
    ->Unit(benchmark::kMillisecond);

void BM_CompileFragments(benchmark::State& state) {
    CompileWhole(state, TagPage("<zkt:fragment code=\"menu\"/>\n", state.range(0)));
}
BENCHMARK(BM_CompileFragments)
    ->Arg(1 << 20)
    ->Arg(2 << 20)
    ->Arg(4 << 20)
    ->Unit(benchmark::kMillisecond);

// A page of `count` distinct globals, "&zkt:global:g<n>;" each: every one is a new entry of
// the template's table of globals, which must grow in time linear in its entries (each doubling
// of the count within 2.5 x the time).
void BM_CompileDistinctGlobals(benchmark::State& state) {
    std::string page;
    for (int64_t i = 0; i < state.range(0); i++)
        page += "&zkt:global:g" + std::to_string(i) + ";\n";
    CompileWhole(state, page);
    state.counters["globals"] = double(state.range(0));
}
BENCHMARK(BM_CompileDistinctGlobals)
    ->Arg(125000)
    ->Arg(250000)
    ->Arg(500000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

// Distinct items with long names that differ only in a number in their middle.
void BM_CompileLongItems(benchmark::State& state) {
    const std::string half(300, 'm');
    const std::string tag = "<zkt:item name=\"" + half + "%d" + half + "\"/>\n";
    CompileWhole(state, TagPage(tag.c_str(), state.range(0)));
}
BENCHMARK(BM_CompileLongItems)->Arg(1 << 20)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

// An expression nested to the limit around a long string: each level must cost the same
// whatever the length of the text inside it, so the time follows the length alone.
void BM_NestedExpression(benchmark::State& state) {
    const int levels = ExpressionCompiler::kMaxNesting;
    const std::string text = std::string(size_t(levels), '(') + "f('" +
                             std::string(size_t(state.range(0)), 's') + "')" +
                             std::string(size_t(levels), ')');
    for (auto _ : state) {
        Dictionary dictionary;
        FunctionManager functions(&dictionary, 8);
        functions.DeclareExternal("f", 1, 0x11)->AddParameter(0, "a", 1);
        Segment segment(1);
        ExpressionCompiler compiler(&dictionary, &functions, nullptr, text.data(),
                                    static_cast<int32_t>(text.size()), "", &segment, 0);
        benchmark::DoNotOptimize(compiler.Compile());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_NestedExpression)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20);

// One expression of `bytes` letters, as a quoted string or as an identifier: the string must cost
// about what the identifier does (goal: within 3 x at 4 MB), not grow with the square of its
// length.
std::string ExpressionPage(int64_t bytes, bool quoted) {
    std::string letters(static_cast<size_t>(bytes), 's');
    return quoted ? "<zkt:eval expr=\"'" + letters + "'\"/>"
                  : "<zkt:eval expr=\"" + letters + "\"/>";
}

void BM_QuotedString(benchmark::State& state) {
    CompileWhole(state, ExpressionPage(state.range(0), true));
}
BENCHMARK(BM_QuotedString)->Arg(1 << 20)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

void BM_IdentifierString(benchmark::State& state) {
    CompileWhole(state, ExpressionPage(state.range(0), false));
}
BENCHMARK(BM_IdentifierString)->Arg(1 << 20)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
