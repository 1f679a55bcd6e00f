// Paths of many levels through the sandboxed file manager: tar_extract of one entry 1,600
// directories deep beside GNU tar extracting the same archive (goal: within twice GNU tar's
// time; the work is linear in the length of the path for each of the levels made), and the
// existence test of a path of that depth.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/win32/Win32FileManager.h"
#include "tests/hostbinding/TestHost.h"
#include "tests/support/TempDir.h"
#include "tests/win32/TestApplication.h"
#include "values/Variable.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLevels = 1600;

std::string DeepDirectory() {
    std::string path;
    for (int i = 0; i < kLevels; i++) path += i == 0 ? "d" : "/d";
    return path;
}

void Shell(const std::string& command) {
    if (std::system(command.c_str()) != 0) std::abort();
}

// The archive, made by GNU tar from a tree made here: one entry, the file at the bottom of the
// levels (GNU long-name record).
struct Setup {
    Setup() {
        std::string error;
        if (host.Load(ZKB_ARCHIVE_LIBRARY, &error) == nullptr) std::abort();
        program = host.StartProgram("", data.Path());
        Shell("mkdir -p " + (source / DeepDirectory()));
        std::ofstream(source / (DeepDirectory() + "/file")) << "deep";
        Shell("tar -cf " + (data / "deep.tar") + " -C " + source.Path() + " --no-recursion " +
              DeepDirectory() + "/file");
    }

    int Extract(const std::string& directory) {
        Variable* archive = new Variable("", 0, "deep.tar", -1);
        Variable* from = new Variable("", 0, "data", -1);
        Variable* target = new Variable("", 0, directory.c_str(), -1);
        Variable* to = new Variable("", 0, "data", -1);
        Variable* result = host.Call(program, "tar_extract", {archive, from, target, to});
        int value = result->ValueInteger();
        for (Variable* variable : {result, archive, from, target, to}) variable->Release();
        return value;
    }

    // The one archive every benchmark here extracts.
    static Setup& Deep() {
        static Setup setup;
        return setup;
    }

    TempDir data;
    TempDir source;
    TestHost host;
    TestProgram* program = nullptr;
};

void BM_TarExtractDeep(benchmark::State& state) {
    Setup& s = Setup::Deep();
    static int round = 0;
    for (auto _ : state) {
        std::string out = "out" + std::to_string(round++);
        if (s.Extract(out) != 1) std::abort();
    }
}
BENCHMARK(BM_TarExtractDeep)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GnuTarExtractDeep(benchmark::State& state) {
    Setup& s = Setup::Deep();
    static int round = 0;
    for (auto _ : state) {
        std::string out = s.data / ("gnu" + std::to_string(round++));
        Shell("mkdir " + out + " && tar -xf " + (s.data / "deep.tar") + " -C " + out);
    }
}
BENCHMARK(BM_GnuTarExtractDeep)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExistsDeep(benchmark::State& state) {
    TempDir data;
    Shell("mkdir -p " + (data / DeepDirectory()));
    TestApplication application;
    Win32FileManager manager(&application);
    if (!manager.SetDataDirectory(data.Path().c_str())) std::abort();
    std::string path = DeepDirectory() + "/missing";
    for (auto _ : state) {
        bool exists = true;
        if (!manager.Exists(0, path.c_str(), exists) || exists) std::abort();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(path.size()));
}
BENCHMARK(BM_ExistsDeep)->Unit(benchmark::kMicrosecond);

}  // namespace
