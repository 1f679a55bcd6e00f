// ZKBCrypto on the test host for fuzz targets, with the system's libcrypto as the programs'
// OpenSSL and its default and legacy providers loaded, as a server that reads old PKCS#12 files
// has them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tests/fuzz/HostedLibrary.h"

// Larger inputs only repeat what small ones reach, slower.
constexpr size_t kCryptoInputLimit = 64 * 1024;

// The library with the program of one input begun, and the input as a variable of it; null
// (nothing begun) for an input over kCryptoInputLimit.
HostedLibrary* BeginCryptoInput(const uint8_t* data, size_t size, Variable** bytes);

// Runs body(library, bytes) in the program of one input and ends it; an input over the limit
// is skipped.
template <typename Body>
int RunCryptoInput(const uint8_t* data, size_t size, Body body) {
    Variable* bytes = nullptr;
    HostedLibrary* library = BeginCryptoInput(data, size, &bytes);
    if (library == nullptr) return 0;
    body(*library, bytes);
    library->End();
    return 0;
}
