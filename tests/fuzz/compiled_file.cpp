// Compiled files (.zkc) through every reader of the store: the container's directory, the
// dictionary, the variable tables and the code segments.
#include <cstddef>
#include <cstdint>

#include "tests/values/CompiledFileReaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Larger inputs only repeat what small ones reach, slower.
    if (size > (1u << 20)) return 0;
    ReadCompiledFile(Bytes(data, data + size));
    return 0;
}
