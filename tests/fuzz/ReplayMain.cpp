// Replays saved inputs through a fuzz target without the fuzzing engine: each argument is a file,
// or a directory whose regular files are replayed in name order. The sanitizers of the build
// report a fault; a clean run prints how many inputs were replayed and exits 0. Under
// AddressSanitizer an input that asks for a single block larger than the fuzzing runs allow
// (MallocLimit.h) ends the replay too, as it ends a fuzzing run.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/fuzz/MallocLimit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

bool Replay(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "Cannot read %s\n", path.c_str());
        return false;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    // A heap block of exactly the input's size, so that a read past its end is reported.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), copy.get());
    // Named first, so that a sanitizer's report follows the input it is about.
    std::fprintf(stderr, "Replaying %s\n", path.c_str());
    LLVMFuzzerTestOneInput(copy.get(), bytes.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // libFuzzer's own default limit (-malloc_limit_mb, as -rss_limit_mb: 2 GiB); a target may
    // set a smaller one.
    LimitMalloc(size_t(2048) << 20);
    if (LLVMFuzzerInitialize != nullptr) {
        LLVMFuzzerInitialize(&argc, &argv);
    }
    size_t replayed = 0;
    bool ok = true;
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path argument(argv[i]);
        std::vector<std::filesystem::path> files;
        if (std::filesystem::is_directory(argument)) {
            for (const auto& entry : std::filesystem::directory_iterator(argument)) {
                if (entry.is_regular_file()) {
                    files.push_back(entry.path());
                }
            }
            std::sort(files.begin(), files.end());
        } else {
            files.push_back(argument);
        }
        for (const auto& file : files) {
            ok = Replay(file) && ok;
            ++replayed;
        }
    }
    std::printf("Replayed %zu inputs\n", replayed);
    return ok ? 0 : 1;
}
