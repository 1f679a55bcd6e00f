// ZKBGD through the test host. Saves of one large image (3000 x 3000 of noise, a JPEG of several
// MB) into a script variable beside into a file: the goal is a memory save within twice the
// same save to a file. Loads of a 4000 x 4000 WBMP from a file beside from a variable: the goal
// is a file load within twice the memory load.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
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

    // A 4000 x 4000 WBMP of stripes, as "big.wbmp" in the data directory; its bytes.
    std::string WriteWbmp() {
        std::string bytes("\0\0\x9f\x20\x9f\x20", 6);  // type 0, header 0, 4000, 4000
        for (int y = 0; y < 4000; y++) bytes.append(500, static_cast<char>(y & 1 ? 0xF0 : 0x0F));
        std::ofstream(data.Path() + "/big.wbmp", std::ios::binary) << bytes;
        return bytes;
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

void BM_WbmpFromFile(benchmark::State& state) {
    Setup& s = Shared();
    s.WriteWbmp();
    for (auto _ : state) {
        Variable* image = s.Call("gdImageCreateFromWBMP", {new Variable("", 0, "big.wbmp", -1),
                                                           new Variable("", 0, "data", -1)});
        Setup::Release(s.Call("gdImageDestroy", {}, image));
        Setup::Release(image);
    }
}
BENCHMARK(BM_WbmpFromFile)->Unit(benchmark::kMillisecond);

void BM_WbmpFromMemory(benchmark::State& state) {
    Setup& s = Shared();
    std::string bytes = s.WriteWbmp();
    for (auto _ : state) {
        Variable* data = new Variable("", 0, bytes.data(), static_cast<int32_t>(bytes.size()));
        Variable* image = s.Call("gdImageCreateFromWBMPMem", {data});
        Setup::Release(s.Call("gdImageDestroy", {}, image));
        Setup::Release(image);
    }
}
BENCHMARK(BM_WbmpFromMemory)->Unit(benchmark::kMillisecond);

}  // namespace
