// One image loader of ZKBGD run over the bytes as a script would run it on data from outside:
// from a file of the data directory and from a variable. Each image loaded is measured, written
// back as PNG when small, and destroyed; the program's end destroys the rest.
#pragma once

#include <cstddef>
#include <cstdint>

// `row` is the file row ("gdImageCreateFromPng"); its memory row is `row` with "Mem". With
// `parts`, the Gd2 part rows load windows of the image too.
int FuzzImageLoader(const char* row, const uint8_t* data, size_t size, bool parts = false);
