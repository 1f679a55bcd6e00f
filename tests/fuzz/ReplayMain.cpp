// Replays saved inputs through a fuzz target without the fuzzing engine: each argument is a file,
// or a directory whose regular files are replayed in name order. The sanitizers of the build
// report a fault; a clean run prints how many inputs were replayed and exits 0. Under
// AddressSanitizer an input that asks for a single block larger than the fuzzing runs allow
// (scripts/fuzz: -malloc_limit_mb) ends the replay too, as it ends a fuzzing run.
#include <unistd.h>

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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                             size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace {

// The largest block one input may ask for at once: -malloc_limit_mb of scripts/fuzz. The targets
// take inputs of at most a few MiB; more than this is memory out of proportion to the input.
constexpr size_t kMallocLimit = size_t(512) << 20;
const char* current_input = "";

[[maybe_unused]] void CheckMalloc(const volatile void* /*block*/, size_t size) {
    if (size <= kMallocLimit) return;
    // No allocation here: the hook runs inside malloc.
    char message[512];
    int length = std::snprintf(message, sizeof message,
                               "==ERROR: out-of-memory (malloc(%zu)), over the limit of %zu MiB, "
                               "replaying %s\n",
                               size, kMallocLimit >> 20, current_input);
    if (length > 0) {
        ssize_t ignored = write(2, message, std::min(size_t(length), sizeof message - 1));
        (void)ignored;
    }
    std::abort();
}

// The runtime takes the hooks only in pairs.
[[maybe_unused]] void IgnoreFree(const volatile void* /*block*/) {}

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
    current_input = path.c_str();
    LLVMFuzzerTestOneInput(copy.get(), bytes.size());
    current_input = "";
    return true;
}

}  // namespace

int main(int argc, char** argv) {
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_install_malloc_and_free_hooks(CheckMalloc, IgnoreFree);
#endif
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
