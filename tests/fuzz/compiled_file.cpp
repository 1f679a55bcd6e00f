// Compiled files (.zkc) through every reader of the store: the container's directory, the
// dictionary, the variable tables and the code segments.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/MallocLimit.h"
#include "tests/values/CompiledFileReaders.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    // The readers take about the file's size; a file of at most 1 MiB needs far less.
    LimitMalloc(size_t(256) << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Larger inputs only repeat what small ones reach, slower.
    if (size > (1u << 20)) return 0;
    ReadCompiledFile(Bytes(data, data + size));
    return 0;
}
