// The allocation tracker: a debugging aid that records each block allocated through it with
// the source file and line, forgets the record when the block is freed, and appends a report
// of the blocks still recorded to a text file. One process-wide table, built when the library
// is loaded and destroyed when it is unloaded; every operation holds its lock. No builtin
// allocates through it.
#pragma once

#include <cstddef>

// A block of size bytes (array new), recorded with its source position.
void* TrackedNew(size_t size, const char* file, int line);
// Forgets the block's record and frees the block.
void TrackedDelete(void* block);
// Forgets every record; the blocks stay allocated.
void ForgetAll();
// Appends a report of the recorded blocks to the file; false when it cannot be opened.
bool DumpAllocations(const char* path);
