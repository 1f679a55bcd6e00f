// The compiler's speed over sources held in memory: literal text with HTML
// tags, comments and plain tags, compiled into a discarding output.
#include <benchmark/benchmark.h>

#include <string>

#include "compiler/FileCompilerParser.h"
#include "compiler/NullCompilerOutput.h"
#include "compiler/Tokenizer.h"

namespace {

// Appends one record per pass until the text reaches at least `bytes`, so the result can overshoot
// by up to one record; the two words cycle through the eight entries at different steps, and the
// closing tag's name cycles through db0 to db49.
std::string Source(int bytes) {
    const char* words[] = {"account", "balance", "booking", "catalog",
                           "invoice", "ledger",  "member",  "voucher"};
    std::string text;
    for (int i = 0; static_cast<int>(text.size()) < bytes; i++) {
        text += "<p class=\"row\">";
        text += words[i % 8];
        text += " is ready</p>\n<ZkCLOSE NAME=\"db";
        text += std::to_string(i % 50);
        text += "\"/> text ";
        text += words[(i * 3) % 8];
        text += "<!-- note -->\n";
    }
    return text;
}

// range(0) is the requested source size in bytes.
void BM_CompileText(benchmark::State& state) {
    std::string source = Source(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // A fresh output and parser each iteration, so every timed run compiles the whole source
        // from the start.
        NullCompilerOutput output;
        FileCompilerParser parser(new Tokenizer(source.data(), static_cast<int>(source.size()), 0),
                                  &output, nullptr, nullptr, -1, -1, 0);
        parser.SetLastFile();
        benchmark::DoNotOptimize(parser.Parse());
    }
    // Bytes per second are derived from the actual source length, not the requested size.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(source.size()));
}
// Sizes of 64 KB, 1 MB and 10 MB.
BENCHMARK(BM_CompileText)->Arg(1 << 16)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
