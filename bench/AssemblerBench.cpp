// zkasm's two phases on the assembly text of the generated benchmark workloads
// (../shared/bench/gen.py, compiled with zkc1): reading the text into the
// program's tables, and compacting the dictionary that reading fills.
//
// The assembly texts are read from $ZIRK_BENCH_DIR (default $TMPDIR/zk-bench)
// as w10M.zka and w50M.zka:
//   python3 ../shared/bench/gen.py --size 10M --out $TMPDIR/zk-bench/w10M
//   build/release/bin/zkc1 -o $TMPDIR/zk-bench/w10M.zka $TMPDIR/zk-bench/w10M.zk
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "assembler/AssemblerApplication.h"
#include "assembler/AssemblerParser.h"
#include "assembler/Win32AssemblerApplication.h"
#include "values/Dictionary.h"

namespace {

// Every application here gets this argument vector: the program name and a null end, with a count
// of 1.
char program_name[] = "zkasm";
char* arguments[] = {program_name, nullptr};

// ZIRK_BENCH_DIR wins; otherwise TMPDIR, or /tmp when that is unset, then zk-bench. With neither
// set, w10M.zka becomes /tmp/zk-bench/w10M.zka.
std::string WorkloadPath(const char* name) {
    const char* dir = std::getenv("ZIRK_BENCH_DIR");
    if (dir != nullptr) return std::string(dir) + "/" + name;
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp != nullptr ? tmp : "/tmp") + "/zk-bench/" + name;
}

bool ReadWorkload(const char* name, std::string& text) {
    std::ifstream in(WorkloadPath(name), std::ios::binary);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Reads the whole text into a parser's tables; false after an assembly error.
bool Assemble(AssemblerApplication& application, const std::string& text,
              std::unique_ptr<AssemblerParser>& parser) {
    // The parser reaches the caller even when assembly fails, so the caller decides when it and
    // its tables are destroyed.
    parser = std::make_unique<AssemblerParser>(&application, text.data(),
                                               static_cast<int32_t>(text.size()), "w.zka");
    // Both must return 0; when Parse fails, the && skips EndOfInput.
    return parser->Parse() == 0 && parser->EndOfInput() == 0;
}

void BM_AssembleText(benchmark::State& state, const char* workload) {
    std::string text;
    if (!ReadWorkload(workload, text)) {
        state.SkipWithError("workload missing: see the head of bench/AssemblerBench.cpp");
        return;
    }
    // One application serves every iteration, so its file manager is built once, outside the timed
    // loop.
    Win32AssemblerApplication application(1, arguments);
    for (auto _ : state) {
        std::unique_ptr<AssemblerParser> parser;
        if (!Assemble(application, text, parser)) {
            state.SkipWithError("the workload does not assemble");
            return;
        }
        // Destroying the parser and its tables is left out of the measured time.
        state.PauseTiming();
        parser.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_CompactAssembledDictionary(benchmark::State& state, const char* workload) {
    std::string text;
    if (!ReadWorkload(workload, text)) {
        state.SkipWithError("workload missing: see the head of bench/AssemblerBench.cpp");
        return;
    }
    Win32AssemblerApplication application(1, arguments);
    // The text is assembled once, before the loop; each iteration then works on a fresh copy of
    // its dictionary, so every iteration starts from the same uncompacted texts.
    std::unique_ptr<AssemblerParser> parser;
    if (!Assemble(application, text, parser)) {
        state.SkipWithError("the workload does not assemble");
        return;
    }
    const Dictionary& texts = parser->GetDictionary();
    for (auto _ : state) {
        state.PauseTiming();
        // Only Compact is timed; the copy and the later delete are paused out.
        auto dictionary = std::make_unique<Dictionary>(texts);
        state.ResumeTiming();
        dictionary->Compact();
        // Reading the first block keeps the compaction's result in use, so the compiler cannot
        // drop the work.
        benchmark::DoNotOptimize(dictionary->Blocks().First());
        state.PauseTiming();
        dictionary.reset();
        state.ResumeTiming();
    }
    // The number of entries in the assembled dictionary, the same for every iteration.
    state.counters["texts"] = static_cast<double>(texts.Count());
}

// Each workload is a case of its own; the captured file name reaches the function as its last
// argument.
BENCHMARK_CAPTURE(BM_AssembleText, w10M, "w10M.zka")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AssembleText, w50M, "w50M.zka")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CompactAssembledDictionary, w10M, "w10M.zka")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CompactAssembledDictionary, w50M, "w50M.zka")->Unit(benchmark::kMillisecond);

}  // namespace
