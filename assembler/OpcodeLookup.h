// Maps a mnemonic to its row of the opcode set, exactly and case-sensitively,
// through a perfect hash: one lookup2 hash, one table read, one comparison.
#pragma once

#include "assembler/OpcodeInfo.h"

class OpcodeLookup {
   public:
    OpcodeLookup() = default;
    virtual ~OpcodeLookup() = default;

    // The row of this mnemonic, or null when it is not one; length -1 means
    // the mnemonic is NUL-terminated.
    const OpcodeInfo* Lookup(const char* mnemonic, int length) const;
};
