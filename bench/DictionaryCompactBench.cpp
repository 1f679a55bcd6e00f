// Dictionary::Compact on the string constants of the generated benchmark
// workloads (../shared/bench/gen.py), 10 MB and 50 MB of source: the time must
// grow linearly and, at 50 MB, stay at or below half of what luac5.4 needs to
// compile the same program (../shared/bench/peers.sh measures that).
//
// The workloads are read from $ZIRK_BENCH_DIR (default $TMPDIR/zk-bench, where
// peers.sh leaves them) as w10M.zk and w50M.zk:
//   python3 ../shared/bench/gen.py --size 10M --out $TMPDIR/zk-bench/w10M
//
// The constants are taken the way the compiler pools them, closely enough for
// a benchmark: the literal text between tags, quoted attribute values, and the
// string literals and variable and function names of expressions, each
// distinct text once, in order of first appearance.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "values/Dictionary.h"

namespace {

class ConstantPool {
   public:
    void Add(std::string text) {
        if (seen_.insert(text).second) texts_.push_back(std::move(text));
    }
    const std::vector<std::string>& texts() const { return texts_; }

   private:
    std::unordered_set<std::string> seen_;
    std::vector<std::string> texts_;
};

bool IsNameByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Literals between single quotes, names after "l." or "g.", and called names.
void AddExpression(const std::string& expression, ConstantPool& pool) {
    for (size_t i = 0; i < expression.size(); ++i) {
        const char c = expression[i];
        if (c == '\'') {
            const size_t end = expression.find('\'', i + 1);
            if (end == std::string::npos) return;
            pool.Add(expression.substr(i + 1, end - i - 1));
            i = end;
        } else if (IsNameByte(c) && (i == 0 || !IsNameByte(expression[i - 1]))) {
            size_t end = i;
            while (end < expression.size() &&
                   (IsNameByte(expression[end]) || expression[end] == '.')) {
                ++end;
            }
            const std::string word = expression.substr(i, end - i);
            if (word.size() > 2 && (word[0] == 'l' || word[0] == 'g') && word[1] == '.') {
                pool.Add(word.substr(2));
            } else if (end < expression.size() && expression[end] == '(') {
                pool.Add(word);
            }
            i = end - 1;
        }
    }
}

std::vector<std::string> ExtractConstants(const std::string& source) {
    ConstantPool pool;
    size_t text_start = 0;
    for (size_t at = source.find('<'); at != std::string::npos; at = source.find('<', at + 1)) {
        const bool closing = source.compare(at, 4, "</Zk") == 0;
        if (!closing && source.compare(at, 3, "<Zk") != 0) continue;
        if (at > text_start) pool.Add(source.substr(text_start, at - text_start));
        const size_t end = source.find('>', at);
        if (end == std::string::npos) break;
        const std::string tag = source.substr(at, end - at);
        for (size_t q = tag.find('"'); q != std::string::npos; q = tag.find('"', q + 1)) {
            const size_t close = tag.find('"', q + 1);
            if (close == std::string::npos) break;
            const std::string value = tag.substr(q + 1, close - q - 1);
            if (!value.empty() && value[0] == '{') {
                AddExpression(value, pool);
            } else {
                pool.Add(value);
            }
            q = close;
        }
        text_start = end + 1;
        at = end;
    }
    if (text_start < source.size()) pool.Add(source.substr(text_start));
    return pool.texts();
}

std::string WorkloadPath(const char* name) {
    const char* dir = std::getenv("ZIRK_BENCH_DIR");
    if (dir != nullptr) return std::string(dir) + "/" + name;
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp != nullptr ? tmp : "/tmp") + "/zk-bench/" + name;
}

void BM_DictionaryCompact(benchmark::State& state, const char* workload) {
    std::ifstream in(WorkloadPath(workload), std::ios::binary);
    if (!in) {
        state.SkipWithError("workload missing: run ../shared/bench/gen.py (see this file's head)");
        return;
    }
    const std::string source((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    const std::vector<std::string> texts = ExtractConstants(source);
    int64_t bytes = 0;
    for (const std::string& text : texts) bytes += int64_t(text.size());
    for (auto _ : state) {
        state.PauseTiming();
        auto dictionary = std::make_unique<Dictionary>();
        for (const std::string& text : texts) dictionary->Add(text.data(), int32_t(text.size()));
        state.ResumeTiming();
        dictionary->Compact();
        benchmark::DoNotOptimize(dictionary->Blocks().First());
        state.PauseTiming();
        dictionary.reset();
        state.ResumeTiming();
    }
    state.counters["texts"] = double(texts.size());
    state.counters["MB"] = double(bytes) / 1e6;
    state.SetBytesProcessed(state.iterations() * bytes);
}

BENCHMARK_CAPTURE(BM_DictionaryCompact, w10M, "w10M.zk")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DictionaryCompact, w50M, "w50M.zk")->Unit(benchmark::kMillisecond);

}  // namespace
