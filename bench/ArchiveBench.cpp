// tar_create and tar_extract of ZKBArchive, called through the test host, beside GNU tar doing
// the same on the same tree: a few large files and many small ones (about 48 MB). The goal is
// within 1.5 times GNU tar's time for a plain archive.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/hostbinding/TestHost.h"
#include "tests/support/TempDir.h"
#include "values/Variable.h"

namespace {

namespace fs = std::filesystem;

// One data directory with the tree below "tree", shared by every benchmark.
struct Setup {
    Setup() {
        std::string error;
        if (host.Load(ZKB_ARCHIVE_LIBRARY, &error) == nullptr) std::abort();
        program = host.StartProgram("", data.Path());
        std::string block;
        for (uint32_t x = 1; block.size() < (1 << 20); x = x * 1103515245 + 12345) {
            block += static_cast<char>(x >> 16);
        }
        fs::create_directories(data / "tree/large");
        for (int i = 0; i < 8; i++) {
            std::ofstream out(data / ("tree/large/f" + std::to_string(i)), std::ios::binary);
            for (int mb = 0; mb < 4; mb++) out << block;
        }
        for (int d = 0; d < 20; d++) {
            std::string directory = data / ("tree/small" + std::to_string(d));
            fs::create_directories(directory);
            for (int i = 0; i < 200; i++) {
                std::ofstream out(directory + "/f" + std::to_string(i), std::ios::binary);
                out << block.substr(static_cast<size_t>(i) * 97, 1000 + i * 37);
            }
        }
    }

    // Calls a tar builtin with texts; its integer result.
    int Call(const char* name, std::initializer_list<const char*> texts) {
        std::vector<Variable*> arguments;
        for (const char* text : texts) arguments.push_back(new Variable("", 0, text, -1));
        std::string text(name);
        Variable* result = host.Call(
            program, host.FindFunction(text.data(), static_cast<int>(text.size())), arguments);
        int value = result->ValueInteger();
        result->Release();
        for (Variable* argument : arguments) argument->Release();
        return value;
    }

    TempDir data;
    TestHost host;
    TestProgram* program = nullptr;
};

Setup& Shared() {
    static Setup setup;
    return setup;
}

void Shell(const std::string& command) {
    if (std::system(command.c_str()) != 0) std::abort();
}

void BM_TarCreate(benchmark::State& state) {
    Setup& s = Shared();
    for (auto _ : state) {
        if (s.Call("tar_create", {"ours.tar", "data", "tree", "data", ""}) != 1) std::abort();
    }
}
BENCHMARK(BM_TarCreate)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GnuTarCreate(benchmark::State& state) {
    Setup& s = Shared();
    for (auto _ : state)
        Shell("tar -cf " + (s.data / "gnu.tar") + " -C " + (s.data / "tree") + " .");
}
BENCHMARK(BM_GnuTarCreate)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TarExtract(benchmark::State& state) {
    Setup& s = Shared();
    if (s.Call("tar_create", {"ours.tar", "data", "tree", "data", ""}) != 1) std::abort();
    for (auto _ : state) {
        if (s.Call("tar_extract", {"ours.tar", "data", "out-ours", "data"}) != 1) std::abort();
    }
}
BENCHMARK(BM_TarExtract)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GnuTarExtract(benchmark::State& state) {
    Setup& s = Shared();
    Shell("tar -cf " + (s.data / "gnu.tar") + " -C " + (s.data / "tree") + " .");
    Shell("mkdir -p " + (s.data / "out-gnu"));
    for (auto _ : state) Shell("tar -xf " + (s.data / "gnu.tar") + " -C " + (s.data / "out-gnu"));
}
BENCHMARK(BM_GnuTarExtract)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
