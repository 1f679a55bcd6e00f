// Pixels, lines, clipping, shapes and fills, copying between images, and the drawing settings:
// each row passes its parameters to one libgd function.
#include <algorithm>
#include <cstddef>

#include "builtins/ZKBGD/GdBounds.h"
#include "builtins/ZKBGD/GdBuiltins.h"

namespace {

// Reads n points from the array parameter and passes them to a polygon function; n of 0 or
// less does nothing. The array must hold all n points: a script cannot make the library
// build an array of its own choosing.
void Polygon(GdCall& call, gdImagePtr image, decltype(&::gdImagePolygon) draw) {
    int n = call.Int(2);
    if (n <= 0) return;
    if (int missing = GdMissingElement(call.Parameter(1), n)) {
        GdReport(call.Program(), call.Result(), "Point %d is missing from the list", missing);
        return;
    }
    auto* points = static_cast<gdPoint*>(
        zkProgram_Allocate(call.Program(), sizeof(gdPoint) * static_cast<size_t>(n)));
    if (points == nullptr) {
        GdReportNoMemory(call.Program(), call.Result());
        return;
    }
    GdReadPoints(call.Parameter(1), n, points);
    GdThicknessCap cap(image);
    draw(image, points, n, call.Colour(3));
    zkProgram_Free(call.Program(), points);
}

}  // namespace

ZK_GD_ROW(bi_gdImageSetPixel) {
    ZK_GD_BEGIN(gdImageSetPixel);
    ZK_GD_IMAGE(im, 0);
    gd.gdImageSetPixel(im, call.Int(1), call.Int(2), call.Colour(3));
}

ZK_GD_ROW(bi_gdImageGetPixel) {
    ZK_GD_BEGIN(gdImageGetPixel);
    ZK_GD_IMAGE(im, 0);
    call.SetInt(gd.gdImageGetPixel(im, call.Int(1), call.Int(2)));
}

ZK_GD_ROW(bi_gdImageGetTrueColorPixel) {
    ZK_GD_BEGIN(gdImageGetTrueColorPixel);
    ZK_GD_IMAGE(im, 0);
    call.SetInt(gd.gdImageGetTrueColorPixel(im, call.Int(1), call.Int(2)));
}

ZK_GD_ROW(bi_gdImageBoundsSafe) {
    ZK_GD_BEGIN(gdImageBoundsSafe);
    ZK_GD_IMAGE(im, 0);
    call.SetInt(gd.gdImageBoundsSafe(im, call.Int(1), call.Int(2)));
}

ZK_GD_ROW(bi_gdImageAABlend) {
    ZK_GD_BEGIN(gdImageAABlend);
    ZK_GD_IMAGE(im, 0);
    gd.gdImageAABlend(im);
}

#define ZK_GD_LINE_ROW(row, function)                                                        \
    ZK_GD_ROW(row) {                                                                         \
        ZK_GD_BEGIN(function);                                                               \
        ZK_GD_IMAGE(im, 0);                                                                  \
        GdThicknessCap cap(im);                                                              \
        gd.function(im, call.Int(1), call.Int(2), call.Int(3), call.Int(4), call.Colour(5)); \
    }
ZK_GD_LINE_ROW(bi_gdImageLine, gdImageLine)
ZK_GD_LINE_ROW(bi_gdImageFilledRectangle, gdImageFilledRectangle)

// libgd steps a dashed line through every point from end to end, and draws each step as wide
// as the thickness, neither cut to the image: the library steps it itself, only where it can
// touch the image, and sets libgd's pixels through libgd.
ZK_GD_ROW(bi_gdImageDashedLine) {
    ZK_GD_BEGIN(gdImageSetPixel);
    ZK_GD_IMAGE(im, 0);
    int colour = call.Colour(5);
    GdDashedLine(*im, call.Int(1), call.Int(2), call.Int(3), call.Int(4),
                 [&gd, im, colour](int x, int y) { gd.gdImageSetPixel(im, x, y, colour); });
}

// A thick outline is drawn as libgd draws it, as four filled bands, but each cut to the image:
// libgd's own loops visit every pixel of the bands.
ZK_GD_ROW(bi_gdImageRectangle) {
    ZK_GD_BEGIN(gdImageRectangle);
    ZK_GD_IMAGE(im, 0);
    if (im->thick <= 1) {
        GdThicknessCap cap(im);
        gd.gdImageRectangle(im, call.Int(1), call.Int(2), call.Int(3), call.Int(4), call.Colour(5));
        return;
    }
    if (!GdBind(program, call.State(), &call.State()->gd.gdImageFilledRectangle,
                "gdImageFilledRectangle", result)) {
        return;
    }
    GdBand bands[4];
    int count =
        GdThickRectangle(*im, call.Int(1), call.Int(2), call.Int(3), call.Int(4), im->thick, bands);
    int colour = call.Colour(5);
    for (int i = 0; i < count; i++) {
        gd.gdImageFilledRectangle(im, bands[i].x1, bands[i].y1, bands[i].x2, bands[i].y2, colour);
    }
}

ZK_GD_ROW(bi_gdImageSetClip) {
    ZK_GD_BEGIN(gdImageSetClip);
    ZK_GD_IMAGE(im, 0);
    gd.gdImageSetClip(im, call.Int(1), call.Int(2), call.Int(3), call.Int(4));
}

ZK_GD_ROW(bi_gdImageGetClip) {
    ZK_GD_BEGIN(gdImageGetClip);
    ZK_GD_IMAGE(im, 0);
    int corners[4] = {0, 0, 0, 0};
    gd.gdImageGetClip(im, &corners[0], &corners[1], &corners[2], &corners[3]);
    for (int i = 0; i < 4; i++) zkVariable_SetValue_Integer(call.Parameter(i + 1), corners[i]);
}

ZK_GD_ROW(bi_gdImagePolygon) {
    ZK_GD_BEGIN(gdImagePolygon);
    ZK_GD_IMAGE(im, 0);
    Polygon(call, im, gd.gdImagePolygon);
}

ZK_GD_ROW(bi_gdImageOpenPolygon) {
    ZK_GD_BEGIN(gdImageOpenPolygon);
    ZK_GD_IMAGE(im, 0);
    Polygon(call, im, gd.gdImageOpenPolygon);
}

ZK_GD_ROW(bi_gdImageFilledPolygon) {
    ZK_GD_BEGIN(gdImageFilledPolygon);
    ZK_GD_IMAGE(im, 0);
    Polygon(call, im, gd.gdImageFilledPolygon);
}

ZK_GD_ROW(bi_gdImageArc) {
    ZK_GD_BEGIN(gdImageArc);
    ZK_GD_IMAGE(im, 0);
    GdThicknessCap cap(im);
    gd.gdImageArc(im, call.Int(1), call.Int(2), call.Int(3), call.Int(4), call.Int(5), call.Int(6),
                  call.Colour(7));
}

ZK_GD_ROW(bi_gdImageFilledArc) {
    ZK_GD_BEGIN(gdImageFilledArc);
    ZK_GD_IMAGE(im, 0);
    GdThicknessCap cap(im);
    gd.gdImageFilledArc(im, call.Int(1), call.Int(2), call.Int(3), call.Int(4), call.Int(5),
                        call.Int(6), call.Colour(7), GdArcStyle(call.Parameter(8)));
}

ZK_GD_ROW(bi_gdImageEllipse) {
    ZK_GD_BEGIN(gdImageEllipse);
    ZK_GD_IMAGE(im, 0);
    if (!GdEllipseFits(*im, call.Int(3), call.Int(4), false)) {
        GdReport(program, result, "The ellipse is too large for the image");
        return;
    }
    if (!GdEllipseTouches(*im, call.Int(1), call.Int(2), call.Int(3), call.Int(4))) return;
    GdThicknessCap cap(im);
    gd.gdImageEllipse(im, call.Int(1), call.Int(2), call.Int(3), call.Int(4), call.Colour(5));
}

ZK_GD_ROW(bi_gdImageFilledEllipse) {
    ZK_GD_BEGIN(gdImageFilledEllipse);
    ZK_GD_IMAGE(im, 0);
    if (!GdEllipseFits(*im, call.Int(3), call.Int(4), true)) {
        GdReport(program, result, "The ellipse is too large for the image");
        return;
    }
    if (!GdEllipseTouches(*im, call.Int(1), call.Int(2), call.Int(3), call.Int(4))) return;
    GdThicknessCap cap(im);
    gd.gdImageFilledEllipse(im, call.Int(1), call.Int(2), call.Int(3), call.Int(4), call.Colour(5));
}

// libgd's flood fill sets each pixel it reaches and goes on while pixels keep the seed's colour:
// a colour that leaves them so never ends it. The colour is made the one libgd would set.
ZK_GD_ROW(bi_gdImageFill) {
    ZK_GD_BEGIN(gdImageFill);
    ZK_GD_IMAGE(im, 0);
    int colour = call.Colour(3);
    if (colour == gdAntiAliased) colour = im->AA_color;
    if (colour == gdStyled || colour == gdBrushed || colour == gdStyledBrushed ||
        colour == gdAntiAliased) {
        GdReport(program, result, "Invalid fill colour");
        return;
    }
    // A palette image keeps the low byte of any other colour below 0.
    if (!im->trueColor && colour < 0 && colour != gdTiled) colour &= 0xFF;
    gd.gdImageFill(im, call.Int(1), call.Int(2), colour);
}

ZK_GD_ROW(bi_gdImageFillToBorder) {
    ZK_GD_BEGIN(gdImageFillToBorder);
    ZK_GD_IMAGE(im, 0);
    gd.gdImageFillToBorder(im, call.Int(1), call.Int(2), call.Colour(3), call.Colour(4));
}

ZK_GD_ROW(bi_gdImageCopy) {
    ZK_GD_BEGIN(gdImageCopy);
    ZK_GD_IMAGE(dst, 0);
    ZK_GD_IMAGE(src, 1);
    GdCopyRegion r = {call.Int(2), call.Int(3), call.Int(4), call.Int(5), call.Int(6), call.Int(7)};
    if (!GdClipCopy(*dst, &r)) return;
    gd.gdImageCopy(dst, src, r.dst_x, r.dst_y, r.src_x, r.src_y, r.width, r.height);
}

#define ZK_GD_MERGE_ROW(row, function)                                                             \
    ZK_GD_ROW(row) {                                                                               \
        ZK_GD_BEGIN(function);                                                                     \
        ZK_GD_IMAGE(dst, 0);                                                                       \
        ZK_GD_IMAGE(src, 1);                                                                       \
        GdCopyRegion r = {call.Int(2), call.Int(3), call.Int(4),                                   \
                          call.Int(5), call.Int(6), call.Int(7)};                                  \
        if (!GdClipCopy(*dst, &r)) return;                                                         \
        gd.function(dst, src, r.dst_x, r.dst_y, r.src_x, r.src_y, r.width, r.height, call.Int(8)); \
    }
ZK_GD_MERGE_ROW(bi_gdImageCopyMerge, gdImageCopyMerge)
ZK_GD_MERGE_ROW(bi_gdImageCopyMergeGray, gdImageCopyMergeGray)

// Scaling cannot be cut to the destination without moving pixels: a region far larger than
// its image is refused instead.
#define ZK_GD_RESIZE_ROW(row, function)                                                        \
    ZK_GD_ROW(row) {                                                                           \
        ZK_GD_BEGIN(function);                                                                 \
        ZK_GD_IMAGE(dst, 0);                                                                   \
        ZK_GD_IMAGE(src, 1);                                                                   \
        if (!GdRegionFits(*dst, call.Int(6), call.Int(7)) ||                                   \
            !GdRegionFits(*src, call.Int(8), call.Int(9))) {                                   \
            GdReport(program, result, "The region is too large for the image");                \
            return;                                                                            \
        }                                                                                      \
        gd.function(dst, src, call.Int(2), call.Int(3), call.Int(4), call.Int(5), call.Int(6), \
                    call.Int(7), call.Int(8), call.Int(9));                                    \
    }
ZK_GD_RESIZE_ROW(bi_gdImageCopyResized, gdImageCopyResized)
ZK_GD_RESIZE_ROW(bi_gdImageCopyResampled, gdImageCopyResampled)

// libgd walks the square around the centre a pixel at a time: at a centre of 1e16 or more a
// step no longer moves it.
ZK_GD_ROW(bi_gdImageCopyRotated) {
    ZK_GD_BEGIN(gdImageCopyRotated);
    ZK_GD_IMAGE(dst, 0);
    ZK_GD_IMAGE(src, 1);
    double x = call.Real(2), y = call.Real(3);
    int width = call.Int(6), height = call.Int(7);
    switch (GdCheckRotation(*dst, *src, x, y, width, height)) {
        case GdRotation::kOutOfRange:
            GdReport(program, result, "Coordinates out of range");
            return;
        case GdRotation::kTooLarge:
            GdReport(program, result, "The region is too large for the image");
            return;
        case GdRotation::kNothing:
            // libgd still gives the destination the source's transparent colour.
            width = height = 0;
            break;
        case GdRotation::kDraw:
            break;
    }
    gd.gdImageCopyRotated(dst, src, x, y, call.Int(4), call.Int(5), width, height, call.Int(8));
}

ZK_GD_ROW(bi_gdImageSetBrush) {
    ZK_GD_BEGIN(gdImageSetBrush);
    ZK_GD_IMAGE(im, 0);
    ZK_GD_IMAGE(brush, 1);
    gd.gdImageSetBrush(im, brush);
}

ZK_GD_ROW(bi_gdImageSetTile) {
    ZK_GD_BEGIN(gdImageSetTile);
    ZK_GD_IMAGE(im, 0);
    ZK_GD_IMAGE(tile, 1);
    gd.gdImageSetTile(im, tile);
}

// libgd sets a pixel of gdAntiAliased in the anti-aliasing colour: were that gdAntiAliased
// itself, it would never return.
static bool AntiAliasingColour(const GdCall& call, int colour) {
    if (colour != gdAntiAliased) return true;
    GdReport(call.Program(), call.Result(), "Invalid anti-aliasing colour");
    return false;
}

ZK_GD_ROW(bi_gdImageSetAntiAliased) {
    ZK_GD_BEGIN(gdImageSetAntiAliased);
    ZK_GD_IMAGE(im, 0);
    if (!AntiAliasingColour(call, call.Colour(1))) return;
    gd.gdImageSetAntiAliased(im, call.Colour(1));
}

ZK_GD_ROW(bi_gdImageSetAntiAliasedDontBlend) {
    ZK_GD_BEGIN(gdImageSetAntiAliasedDontBlend);
    ZK_GD_IMAGE(im, 0);
    if (!AntiAliasingColour(call, call.Colour(1))) return;
    gd.gdImageSetAntiAliasedDontBlend(im, call.Colour(1), call.Int(2));
}

ZK_GD_ROW(bi_gdImageSetStyle) {
    ZK_GD_BEGIN(gdImageSetStyle);
    ZK_GD_IMAGE(im, 0);
    int n = call.Int(2);
    if (n <= 0) return;
    if (int missing = GdMissingElement(call.Parameter(1), n)) {
        GdReport(program, result, "Colour %d is missing from the style list", missing);
        return;
    }
    auto* style =
        static_cast<int*>(zkProgram_Allocate(program, sizeof(int) * static_cast<size_t>(n)));
    if (style == nullptr) {
        GdReportNoMemory(program, result);
        return;
    }
    for (int i = 0; i < n; i++) {
        style[i] = GdColour(zkVariable_Array_Element(i + 1, call.Parameter(1), 0));
    }
    gd.gdImageSetStyle(im, style, n);
    zkProgram_Free(program, style);
}

#define ZK_GD_SETTING_ROW(row, function) \
    ZK_GD_ROW(row) {                     \
        ZK_GD_BEGIN(function);           \
        ZK_GD_IMAGE(im, 0);              \
        gd.function(im, call.Int(1));    \
    }
ZK_GD_SETTING_ROW(bi_gdImageSetThickness, gdImageSetThickness)
ZK_GD_SETTING_ROW(bi_gdImageInterlace, gdImageInterlace)
ZK_GD_SETTING_ROW(bi_gdImageAlphaBlending, gdImageAlphaBlending)
ZK_GD_SETTING_ROW(bi_gdImageSaveAlpha, gdImageSaveAlpha)
