// Palette and colour rows, and the queries answered from libgd's image record without a call.
#include <cstdint>

#include "builtins/ZKBGD/GdBuiltins.h"

namespace {

// The rows that read the image record need the state but bind nothing.
#define ZK_GD_BEGIN_RECORD()                         \
    GdCall call(program, parameters, result, cache); \
    if (!call.BeginState()) return

// A palette index that lies inside the image's tables; -1 with a message otherwise (the keyword
// colours, negative, are not palette indexes).
bool PaletteIndex(const GdCall& call, int index) {
    // gdMaxColors is the size of the record's red, green, blue and alpha arrays that callers index
    // next. Any index outside 0..gdMaxColors-1 is refused here, and that includes the negative
    // keyword colours.
    if (index >= 0 && index < gdMaxColors) return true;
    GdReport(call.Program(), call.Result(), "Invalid color index");
    return false;
}

// gdImageRed, gdImageGreen and gdImageBlue: a truecolor image's colour value is taken apart,
// a palette image's index looked up in its table.
void ColourPart(zkProgram program, zkVariableHash parameters, zkVariable result, void** cache,
                int shift, int (gdImage::*table)[gdMaxColors]) {
    ZK_GD_BEGIN_RECORD();
    ZK_GD_IMAGE(im, 0);
    int c = call.Colour(1);
    // Two things are needed before c is taken apart as a packed value: the library must support
    // truecolor and the image must be truecolor. Otherwise c is taken as a palette index. Example:
    // with c = 0x00336699 and shift 8, the result is 0x66.
    if (call.State()->truecolor && im->trueColor) {
        call.SetInt((c >> shift) & 0xFF);
    } else if (PaletteIndex(call, c)) {
        // The caller picks the table as a member pointer: &gdImage::red, green or blue, matched to
        // the shift it passes.
        call.SetInt((im->*table)[c]);
    }
}

}  // namespace

// Rows that pass the image and three ints straight to libgd and return libgd's int unchanged.
#define ZK_GD_RGB_ROW(row, function)                                         \
    ZK_GD_ROW(row) {                                                         \
        ZK_GD_BEGIN(function);                                               \
        ZK_GD_IMAGE(im, 0);                                                  \
        call.SetInt(gd.function(im, call.Int(1), call.Int(2), call.Int(3))); \
    }
#define ZK_GD_RGBA_ROW(row, function)                                                     \
    ZK_GD_ROW(row) {                                                                      \
        ZK_GD_BEGIN(function);                                                            \
        ZK_GD_IMAGE(im, 0);                                                               \
        call.SetInt(gd.function(im, call.Int(1), call.Int(2), call.Int(3), call.Int(4))); \
    }
ZK_GD_RGB_ROW(bi_gdImageColorAllocate, gdImageColorAllocate)
ZK_GD_RGBA_ROW(bi_gdImageColorAllocateAlpha, gdImageColorAllocateAlpha)
ZK_GD_RGB_ROW(bi_gdImageColorClosest, gdImageColorClosest)
ZK_GD_RGBA_ROW(bi_gdImageColorClosestAlpha, gdImageColorClosestAlpha)
ZK_GD_RGB_ROW(bi_gdImageColorClosestHWB, gdImageColorClosestHWB)
ZK_GD_RGB_ROW(bi_gdImageColorExact, gdImageColorExact)
ZK_GD_RGBA_ROW(bi_gdImageColorExactAlpha, gdImageColorExactAlpha)
ZK_GD_RGB_ROW(bi_gdImageColorResolve, gdImageColorResolve)
ZK_GD_RGBA_ROW(bi_gdImageColorResolveAlpha, gdImageColorResolveAlpha)

ZK_GD_ROW(bi_gdImageColorDeallocate) {
    ZK_GD_BEGIN(gdImageColorDeallocate);
    ZK_GD_IMAGE(im, 0);
    gd.gdImageColorDeallocate(im, call.Colour(1));
}

ZK_GD_ROW(bi_gdImageColorTransparent) {
    ZK_GD_BEGIN(gdImageColorTransparent);
    ZK_GD_IMAGE(im, 0);
    gd.gdImageColorTransparent(im, call.Colour(1));
}

// The new image has the source's size, so that size is checked before libgd allocates it.
ZK_GD_ROW(bi_gdImageCreatePaletteFromTrueColor) {
    ZK_GD_BEGIN(gdImageCreatePaletteFromTrueColor);
    ZK_GD_IMAGE(im, 0);
    if (!call.NewImageFits(im->sx, im->sy)) return;
    call.SetNewImage(gd.gdImageCreatePaletteFromTrueColor(im, call.Int(1), call.Int(2)));
}

ZK_GD_ROW(bi_gdImageTrueColorToPalette) {
    ZK_GD_BEGIN(gdImageTrueColorToPalette);
    ZK_GD_IMAGE(im, 0);
    // The image is converted in place, so no new handle is issued.
    gd.gdImageTrueColorToPalette(im, call.Int(1), call.Int(2));
}

ZK_GD_ROW(bi_gdImagePaletteCopy) {
    ZK_GD_BEGIN(gdImagePaletteCopy);
    ZK_GD_IMAGE(dst, 0);
    ZK_GD_IMAGE(src, 1);
    gd.gdImagePaletteCopy(dst, src);
}

// libgd's macros shift and add in int; parts outside 0..255 (or an alpha above 127) overflow
// there. The same sums in 32-bit unsigned arithmetic give libgd's values wherever those are
// defined, and wrap elsewhere.
ZK_GD_ROW(bi_gdTrueColor) {
    ZK_GD_BEGIN_RECORD();
    if (!call.RequireTrueColor()) return;
    uint32_t r = static_cast<uint32_t>(call.Int(0)), g = static_cast<uint32_t>(call.Int(1));
    uint32_t b = static_cast<uint32_t>(call.Int(2));
    // Example: r = 255, g = 128, b = 0 gives 0xFF8000. With r = 256 the shift gives 0x1000000,
    // which spills into the next field instead of overflowing.
    call.SetInt(static_cast<int>((r << 16) + (g << 8) + b));
}

ZK_GD_ROW(bi_gdTrueColorAlpha) {
    ZK_GD_BEGIN_RECORD();
    if (!call.RequireTrueColor()) return;
    uint32_t r = static_cast<uint32_t>(call.Int(0)), g = static_cast<uint32_t>(call.Int(1));
    uint32_t b = static_cast<uint32_t>(call.Int(2)), a = static_cast<uint32_t>(call.Int(3));
    // Example: a = 127 with r = g = b = 0 gives 0x7F000000, the largest alpha libgd uses.
    call.SetInt(static_cast<int>((a << 24) + (r << 16) + (g << 8) + b));
}

ZK_GD_ROW(bi_gdImageRed) { ColourPart(program, parameters, result, cache, 16, &gdImage::red); }
ZK_GD_ROW(bi_gdImageGreen) { ColourPart(program, parameters, result, cache, 8, &gdImage::green); }
ZK_GD_ROW(bi_gdImageBlue) { ColourPart(program, parameters, result, cache, 0, &gdImage::blue); }

ZK_GD_ROW(bi_gdImageAlpha) {
    ZK_GD_BEGIN_RECORD();
    // Alpha is refused outright without truecolor support, whereas ColourPart falls back to the
    // palette tables in that case.
    if (!call.RequireTrueColor()) return;
    ZK_GD_IMAGE(im, 0);
    int c = call.Colour(1);
    if (im->trueColor) {
        // Only seven bits are kept because alpha runs 0..127. So 0x7F000000 gives 127 and
        // 0xFF000000 also gives 127.
        call.SetInt((c >> 24) & 0x7F);
    } else if (PaletteIndex(call, c)) {
        call.SetInt(im->alpha[c]);
    }
}

// Rows answered by reading one field of libgd's image record; they bind no function.
#define ZK_GD_RECORD_ROW(row, expression) \
    ZK_GD_ROW(row) {                      \
        ZK_GD_BEGIN_RECORD();             \
        ZK_GD_IMAGE(im, 0);               \
        call.SetInt(expression);          \
    }
ZK_GD_RECORD_ROW(bi_gdImageSX, im->sx)
ZK_GD_RECORD_ROW(bi_gdImageSY, im->sy)
ZK_GD_RECORD_ROW(bi_gdImageColorsTotal, im->colorsTotal)
ZK_GD_RECORD_ROW(bi_gdImageGetTransparent, im->transparent)
ZK_GD_RECORD_ROW(bi_gdImageGetInterlaced, im->interlace)

ZK_GD_ROW(bi_gdImageTrueColor) {
    ZK_GD_BEGIN_RECORD();
    if (!call.RequireTrueColor()) return;
    ZK_GD_IMAGE(im, 0);
    call.SetInt(im->trueColor);
}

ZK_GD_ROW(bi_gdImagePalettePixel) {
    ZK_GD_BEGIN_RECORD();
    ZK_GD_IMAGE(im, 0);
    int x = call.Int(1), y = call.Int(2);
    // The pixel rows are read directly, with no libgd call to check bounds, so the check is done
    // here. A point outside the image, or an image of the other kind, gives -1.
    bool inside = x >= 0 && x < im->sx && y >= 0 && y < im->sy;
    call.SetInt(!im->trueColor && inside ? im->pixels[y][x] : -1);
}

ZK_GD_ROW(bi_gdImageTrueColorPixel) {
    ZK_GD_BEGIN_RECORD();
    if (!call.RequireTrueColor()) return;
    ZK_GD_IMAGE(im, 0);
    int x = call.Int(1), y = call.Int(2);
    bool inside = x >= 0 && x < im->sx && y >= 0 && y < im->sy;
    call.SetInt(im->trueColor && inside ? im->tpixels[y][x] : -1);
}
