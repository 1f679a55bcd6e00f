// tar_create and tar_extract of ZKBArchive, called through the test host, beside GNU tar doing
// the same on the same tree: a few large files and many small ones (about 48 MB). The goal is
// within 1.5 times GNU tar's time for a plain archive. xml_parse of a 20 MB document beside
// xmllint --noout. bzip2_decompress of ZKBSystem beside bzip2 -dc: ordinary text (goal: within
// 1.2 times), and a bomb of under 2 KB that stops at the longest text a value holds (2 GiB).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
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
        if (host.Load(ZKB_SYSTEM_LIBRARY, &error) == nullptr) std::abort();
        program = host.StartProgram("", data.Path());
        program->RegisterSystemLibrary("BZ2", ZKB_BZIP2_SHARED_LIBRARY);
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

    // Calls a builtin with texts (and a last variable, when given); its integer result.
    int Call(const char* name, std::initializer_list<const char*> texts, Variable* last = nullptr) {
        std::vector<Variable*> arguments;
        for (const char* text : texts) arguments.push_back(new Variable("", 0, text, -1));
        if (last != nullptr) {
            last->Retain();
            arguments.push_back(last);
        }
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

// A document of about 20 MB: records with attributes, text and nested elements.
const std::string& XmlDocument() {
    static const std::string path = [] {
        std::string file = Shared().data / "doc.xml";
        std::ofstream out(file, std::ios::binary);
        out << "<?xml version=\"1.0\"?>\n<catalog>\n";
        for (int i = 0; i < 100000; i++) {
            out << "  <item id=\"" << i << "\" kind=\"k" << i % 7 << "\">\n    <name>Item number "
                << i << "</name>\n    <price currency=\"EUR\">" << i % 1000
                << ".50</price>\n    <note><![CDATA[some <b>bold</b> text]]></note>\n"
                << "    <tags><tag>a</tag><tag>b</tag></tags>\n  </item>\n";
        }
        out << "</catalog>\n";
        return std::string("doc.xml");
    }();
    return path;
}

void BM_XmlParse(benchmark::State& state) {
    Setup& s = Shared();
    const std::string& document = XmlDocument();
    for (auto _ : state) {
        Variable* output = new Variable("", 0, "", 0);
        if (s.Call("xml_parse", {document.c_str(), "data"}, output) != 1) std::abort();
        // Freeing the tree is the engine's work, not the parser's.
        state.PauseTiming();
        output->Release();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<int64_t>(fs::file_size(s.data / document)));
}
BENCHMARK(BM_XmlParse)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_XmllintNoout(benchmark::State& state) {
    Setup& s = Shared();
    const std::string& document = XmlDocument();
    for (auto _ : state) Shell("xmllint --noout " + (s.data / document));
    state.SetBytesProcessed(state.iterations() *
                            static_cast<int64_t>(fs::file_size(s.data / document)));
}
BENCHMARK(BM_XmllintNoout)->Unit(benchmark::kMillisecond)->UseRealTime();

// Text of about 64 MB, compressed by the bzip2 program, and a bomb: 2^31 zero bytes in about
// 1.6 KB. Each is a file below the data directory and its bytes.
struct Bzip2Input {
    std::string path;
    std::string bytes;
};

const Bzip2Input& Bzip2Text() {
    static const Bzip2Input input = [] {
        std::string path = Shared().data / "text.bz2";
        Shell(
            "awk 'BEGIN { for (i = 0; i < 1400000; i++) printf \"record %d: value %d, name "
            "item-%d\\n\", i, i * 7919 % 100003, i % 977 }' | bzip2 -9 > " +
            path);
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return Bzip2Input{path, bytes.str()};
    }();
    return input;
}

const Bzip2Input& Bzip2Bomb() {
    static const Bzip2Input input = [] {
        std::string path = Shared().data / "bomb.bz2";
        Shell("head -c 2147483648 /dev/zero | bzip2 -9 > " + path);
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return Bzip2Input{path, bytes.str()};
    }();
    return input;
}

// bzip2_decompress of the input; its result must be `expected`.
void Decompress(benchmark::State& state, const Bzip2Input& input, int expected) {
    Setup& s = Shared();
    std::string text("bzip2_decompress");
    const BuiltinFunctionEntry* row =
        s.host.FindFunction(text.data(), static_cast<int>(text.size()));
    auto* data = new Variable("", 0, input.bytes.data(), static_cast<int>(input.bytes.size()));
    for (auto _ : state) {
        auto* output = new Variable("", 0, "", 0);
        Variable* result = s.host.Call(s.program, row, {data, output});
        if (result->ValueInteger() != expected) std::abort();
        result->Release();
        state.PauseTiming();
        output->Release();
        state.ResumeTiming();
    }
    data->Release();
}

void BM_Bzip2Decompress(benchmark::State& state) { Decompress(state, Bzip2Text(), 1); }
BENCHMARK(BM_Bzip2Decompress)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Bzip2Dc(benchmark::State& state) {
    const Bzip2Input& input = Bzip2Text();
    for (auto _ : state) Shell("bzip2 -dc " + input.path + " > /dev/null");
}
BENCHMARK(BM_Bzip2Dc)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Bzip2DecompressBomb(benchmark::State& state) { Decompress(state, Bzip2Bomb(), 0); }
BENCHMARK(BM_Bzip2DecompressBomb)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_Bzip2DcBomb(benchmark::State& state) {
    const Bzip2Input& input = Bzip2Bomb();
    for (auto _ : state) Shell("bzip2 -dc " + input.path + " > /dev/null");
}
BENCHMARK(BM_Bzip2DcBomb)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
