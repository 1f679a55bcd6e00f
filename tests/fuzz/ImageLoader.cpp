#include "tests/fuzz/ImageLoader.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "builtins/ZKBGD/GdImageSize.h"
#include "tests/fuzz/HostedLibrary.h"

namespace {

// Larger inputs only repeat what small ones reach, slower; the library's pixel limit bounds
// what the header of a small one can ask for.
constexpr size_t kInputLimit = 128 * 1024;
// Images of up to this many pixels are written back as PNG.
constexpr int kEncodedPixels = 1 << 16;
// Headers that declare more pixels than this, yet no more than the library's own limit, are
// skipped: the library would have libgd decode them, a few hundred MB under the sanitizer for
// one input (the allocator keeps memory of every block size it served, which a long run adds
// up), and slowly, while a smaller image of the same header reaches the same code. Headers over
// the library's limit still reach it, which refuses them. 2^22 pixels: 16 MiB in truecolor.
constexpr uint64_t kHostPixelLimit = uint64_t{1} << 22;

GdFormat FormatOf(const std::string& row) {
    static const struct {
        const char* row;
        GdFormat format;
    } kFormats[] = {
        {"gdImageCreateFromPng", GdFormat::kPng},   {"gdImageCreateFromGif", GdFormat::kGif},
        {"gdImageCreateFromWBMP", GdFormat::kWbmp}, {"gdImageCreateFromJpeg", GdFormat::kJpeg},
        {"gdImageCreateFromWebp", GdFormat::kWebp}, {"gdImageCreateFromAvif", GdFormat::kAvif}};
    for (const auto& entry : kFormats) {
        if (row == entry.row) return entry.format;
    }
    return GdFormat::kOther;
}

bool DecodesLarge(const std::string& row, const uint8_t* data, size_t size) {
    GdPeek peek = [data, size](int64_t offset, unsigned char* buffer, int n) {
        if (offset < 0 || static_cast<size_t>(offset) >= size) return 0;
        size_t available = std::min(static_cast<size_t>(n), size - static_cast<size_t>(offset));
        std::memcpy(buffer, data + offset, available);
        return static_cast<int>(available);
    };
    uint64_t pixels = GdDeclaredSize(FormatOf(row), peek).pixels;
    return pixels > kHostPixelLimit && pixels <= kGdPixelLimit;
}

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
    if (size > kInputLimit || DecodesLarge(row, data, size)) return 0;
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
