// Shared by the text encoders, which build their result in a LinkBuffer with a
// first-chunk unit of input length + 512 and a growth unit of 512, so that most
// results fit into the first chunk and the release needs no copy.
#pragma once

#include "core/LinkBuffer.h"

// Releases |buffer| with room for the NUL, writes it, and returns the block.
inline char* ReleaseTerminated(LinkBuffer& buffer, int* outLength, int* capacity) {
    int length = 0;
    char* block = buffer.Release(&length, capacity, 1);
    block[length] = '\0';
    if (outLength != nullptr) *outLength = length;
    return block;
}
