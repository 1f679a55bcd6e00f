// libgd's own formats through the image library's loaders, from a file and from a variable: GD
// (palette and truecolor) and GD2 (raw and compressed, whole and in windows). A libgd built
// without them (Debian's) refuses both at once.
#include "tests/fuzz/ImageLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzImageLoader("gdImageCreateFromGd", data, size);
    return FuzzImageLoader("gdImageCreateFromGd2", data, size, true);
}
