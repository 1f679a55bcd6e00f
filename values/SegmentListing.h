// Instruction names of a segment's debugging listing: the opcode set's
// mnemonics for most codes, names of the listing's own for fifteen, and none
// for the codes the listing shows as illegal instructions.
#pragma once

#include <cstdint>

// The listing name of an opcode, or null when the listing has none.
const char* SegmentListingName(uint16_t code);

// Number of codes the listing names.
int SegmentListingCount();
