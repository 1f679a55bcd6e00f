// A bounded fuzz run in process: mutated corpus sources are compiled within
// a time limit, and every compilation must end with a result of 0 or 1 (the
// sanitizers catch what goes wrong inside).
#include <gtest/gtest.h>

#include <chrono>

#include "CodeText.h"
#include "FuzzMutation.h"
#include "compiler/ExternalCallManager.h"
#include "core/win32/Win32ExternalLibraryManager.h"

namespace {

using fuzz::CorpusSources;
using fuzz::Mutate;
using fuzz::Seed;

TEST(CompilerFuzz, MutatedSourcesInProcess) {
    std::vector<std::string> sources = CorpusSources();
    ASSERT_FALSE(sources.empty());
    Win32ExternalLibraryManager libraries;
    ExternalCallManager calls(&libraries);
    ASSERT_EQ(calls.LoadLibrary(ZIRK_FIXTURE_DIR "/ArrayBuiltins.so"), 1) << calls.Error();
    const std::vector<std::vector<std::string>> option_sets = {
        {}, {"-C", "5.0"}, {"-O", "3"}, {"-p", "all"}};
    std::mt19937 random(Seed());
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    int runs = 0;
    while (runs < 20000 && std::chrono::steady_clock::now() < deadline) {
        std::string input = Mutate(sources[random() % sources.size()], random);
        CodeRun run = CompileCode(input, option_sets[random() % option_sets.size()], &calls);
        ASSERT_TRUE(run.result == 0 || run.result == 1) << input;
        runs++;
    }
    EXPECT_GT(runs, 0);
}

}  // namespace
