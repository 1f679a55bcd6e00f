// PNG through the image library's loaders, from a file and from a variable.
#include "tests/fuzz/ImageLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzImageLoader("gdImageCreateFromPng", data, size);
}
