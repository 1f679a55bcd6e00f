// The work of the password-based key derivations that encrypted keys and PKCS#12 bundles name,
// read before OpenSSL sees the bytes. OpenSSL runs whatever iteration count a structure holds:
// a count of 2^31 in a file of a few hundred bytes keeps one call busy for many minutes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hostbinding/HostInterface.h"

// The most derivation work one load may ask for, added up over the structure: the iteration
// counts of PBKDF2, of the PKCS#5 v1.5 and PKCS#12 password-based ciphers and of the PKCS#12
// MAC, and N x r x p of scrypt. OpenSSL's own files use 2048 iterations for each of the three
// derivations of a bundle; this allows 1,000,000 for each and more.
constexpr uint64_t kDerivationWorkLimit = 4000000;

// The derivation work the DER (or BER) bytes name, also inside octet strings that hold DER, as
// PKCS#12 holds its contents.
uint64_t DerDerivationWork(const unsigned char* data, size_t length);

// The derivation work of all the PEM blocks of a text, added up; a block that is not base64
// (which OpenSSL cannot read) counts nothing.
uint64_t PemDerivationWork(const char* text, size_t length);

// False, with "The key derivation asks for more than 4000000 iterations" stored, when the work
// is above kDerivationWorkLimit.
bool DerivationWithinLimit(zkProgram program, uint64_t work);
