// TextFile::ReadLine on one long line, with LF and with CR-only line ends (which the reader
// drops, so a whole log becomes one line): the time per byte must stay flat from a 1 KB to a
// 100 MB line. The file is read once per iteration through the tools' 8192-byte buffer.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "core/win32/Win32FileManager.h"
#include "tests/support/TempDir.h"
#include "tools/TextFile.h"

namespace {

// A file of one line of `length` bytes: records of 64 bytes, each ended by `end`.
std::string WriteLine(const TempDir& dir, int64_t length, char end) {
    std::string record(63, 'x');
    record += end;
    std::string path = dir / "line";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    for (int64_t written = 0; written < length; written += 64)
        std::fwrite(record.data(), 1, 64, file);
    std::fputc('\n', file);
    std::fclose(file);
    return path;
}

void ReadOneLine(benchmark::State& state, char end) {
    TempDir dir;
    std::string path = WriteLine(dir, state.range(0), end);
    Win32FileManager files(nullptr);
    for (auto _ : state) {
        TextFile text(&files, 8192);
        text.Open(path.c_str());
        String line;
        int64_t bytes = 0;
        while (text.ReadLine(line)) bytes += line.Length();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_ReadLongLineWithTabs(benchmark::State& state) { ReadOneLine(state, '\t'); }
void BM_ReadLongLineWithCarriageReturns(benchmark::State& state) { ReadOneLine(state, '\r'); }

BENCHMARK(BM_ReadLongLineWithTabs)
    ->RangeMultiplier(10)
    ->Range(1000, 100000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_ReadLongLineWithCarriageReturns)
    ->RangeMultiplier(10)
    ->Range(1000, 100000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
