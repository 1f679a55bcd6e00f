// ZKBGD saves of one large image (3000 x 3000 of noise, a JPEG of several MB) through the test
// host: into a script variable beside into a file. The goal is a memory save within twice the
// same save to a file.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/hostbinding/TestHost.h"
#include "tests/support/TempDir.h"
#include "values/Variable.h"

namespace {

constexpr int kSide = 3000;

struct Setup {
    Setup() {
        std::string error;
        if (host.Load(ZKB_GD_LIBRARY, &error) == nullptr) std::abort();
        program = host.StartProgram("", data.Path());
        program->RegisterSystemLibrary("GD", LIBGD_PATH);
        image = Call("gdImageCreateTrueColor", {Int(kSide), Int(kSide)});
        for (uint32_t y = 0, x = 1; y < kSide; y++) {
            for (int i = 0; i < kSide; i++, x = x * 1103515245 + 12345) {
                Release(Call(
                    "gdImageSetPixel",
                    {Int(i), Int(static_cast<int>(y)), Int(static_cast<int>(x >> 8 & 0xFFFFFF))},
                    image));
            }
        }
    }

    static Variable* Int(int value) { return new Variable("", 0, int32_t{value}); }
    static void Release(Variable* v) { v->Release(); }

    // Calls a builtin; `first` (retained), when given, goes before the arguments.
    Variable* Call(const char* name, std::vector<Variable*> arguments, Variable* first = nullptr) {
        if (first != nullptr) {
            first->Retain();
            arguments.insert(arguments.begin(), first);
        }
        Variable* result = host.Call(program, host.FindFunction(name, -1), arguments);
        for (Variable* argument : arguments) argument->Release();
        return result;
    }

    TempDir data;
    TestHost host;
    TestProgram* program = nullptr;
    Variable* image = nullptr;
};

Setup& Shared() {
    static Setup setup;
    return setup;
}

void BM_JpegIntoMemory(benchmark::State& state) {
    Setup& s = Shared();
    for (auto _ : state) {
        Variable* output = new Variable();
        output->Retain();
        Setup::Release(s.Call("gdImageJpegMem", {output, Setup::Int(90)}, s.image));
        state.counters["bytes"] = output->Value().Length();
        output->Release();
        output->Release();
    }
}
BENCHMARK(BM_JpegIntoMemory)->Unit(benchmark::kMillisecond);

void BM_JpegIntoFile(benchmark::State& state) {
    Setup& s = Shared();
    for (auto _ : state) {
        Setup::Release(s.Call(
            "gdImageJpeg",
            {new Variable("", 0, "bench.jpg", -1), new Variable("", 0, "data", -1), Setup::Int(90)},
            s.image));
    }
}
BENCHMARK(BM_JpegIntoFile)->Unit(benchmark::kMillisecond);

}  // namespace
