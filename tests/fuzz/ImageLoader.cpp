#include "tests/fuzz/ImageLoader.h"

#include <string>

#include "tests/fuzz/HostedLibrary.h"

namespace {

// Larger inputs only repeat what small ones reach, slower; the library's pixel limit bounds
// what the header of a small one can ask for.
constexpr size_t kInputLimit = 128 * 1024;
// Images of up to this many pixels are written back as PNG.
constexpr int kEncodedPixels = 1 << 16;

HostedLibrary& Library() {
    static HostedLibrary library(ZKB_GD_LIBRARY);
    return library;
}

void Use(HostedLibrary& library, int image) {
    if (image <= 0) return;
    int width = library.Call("gdImageSX", {library.Int(image)});
    int height = library.Call("gdImageSY", {library.Int(image)});
    if (width > 0 && height > 0 && width <= kEncodedPixels / height) {
        library.Call("gdImagePngMem", {library.Int(image), library.Text("")});
    }
    library.Call("gdImageDestroy", {library.Int(image)});
}

// Windows of a Gd2 image: inside, across the edges, empty and with negative corners.
void LoadParts(HostedLibrary& library, const std::string& row, Variable* data) {
    static const int kWindows[][4] = {
        {0, 0, 16, 16}, {3, 5, 40, 7}, {-4, -4, 8, 8}, {60, 60, 100, 100}, {0, 0, 0, 5}};
    for (const auto& w : kWindows) {
        Use(library, library.Call(row + "PartMem", {data, library.Int(w[0]), library.Int(w[1]),
                                                    library.Int(w[2]), library.Int(w[3])}));
    }
    const auto& w = kWindows[1];
    Use(library,
        library.Call(row + "Part", {library.Text("input"), library.Text("data"), library.Int(w[0]),
                                    library.Int(w[1]), library.Int(w[2]), library.Int(w[3])}));
}

}  // namespace

int FuzzImageLoader(const char* row, const uint8_t* data, size_t size, bool parts) {
    if (size > kInputLimit) return 0;
    HostedLibrary& library = Library();
    TestProgram* program = library.Begin();
    program->RegisterSystemLibrary("GD", LIBGD_PATH);
    library.WriteData("input", data, size);
    std::string file_row = row;
    Use(library, library.Call(file_row, {library.Text("input"), library.Text("data")}));
    Variable* bytes = library.Bytes(data, size);
    Use(library, library.Call(file_row + "Mem", {bytes}));
    if (parts) LoadParts(library, file_row, bytes);
    library.End();
    return 0;
}

// libgd 2.3.3 loses a few blocks of libavif's when it decodes AVIF, and fontconfig keeps its
// parsed configuration for the life of the process; neither is the library's to free.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libavif.so\n"
           "leak:libfontconfig.so\n";
}
