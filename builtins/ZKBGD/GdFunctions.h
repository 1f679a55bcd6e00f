// The libgd functions the image library calls, bound by name at run time through the host's
// system library "GD"; libgd's headers serve for the types and the image record only. Each row
// also names the bytes of arguments the function takes under the 32-bit stdcall convention,
// which gives its decorated name ("_gdImageCreate@8"), tried when the plain name is missing.
#pragma once

#include <gd.h>
#include <gdfx.h>

// clang-format off
#define ZK_GD_FUNCTIONS(X)                                                                         \
    X(gdImageCreate, 8)                                                                            \
    X(gdImageCreateTrueColor, 8)                                                                   \
    X(gdImageCreateFromPngCtx, 4)                                                                  \
    X(gdImageCreateFromGifCtx, 4)                                                                  \
    X(gdImageCreateFromWBMPCtx, 4)                                                                 \
    X(gdImageCreateFromJpegCtx, 4)                                                                 \
    X(gdImageCreateFromWebpCtx, 4)                                                                 \
    X(gdImageCreateFromAvifCtx, 4)                                                                 \
    X(gdImageCreateFromGdCtx, 4)                                                                   \
    X(gdImageCreateFromGd2Ctx, 4)                                                                  \
    X(gdImageCreateFromGd2PartCtx, 20)                                                             \
    X(gdImageDestroy, 4)                                                                           \
    X(gdImageSetPixel, 16)                                                                         \
    X(gdImageGetPixel, 12)                                                                         \
    X(gdImageGetTrueColorPixel, 12)                                                                \
    X(gdImageAABlend, 4)                                                                           \
    X(gdImageLine, 24)                                                                             \
    X(gdImageDashedLine, 24)                                                                       \
    X(gdImageRectangle, 24)                                                                        \
    X(gdImageFilledRectangle, 24)                                                                  \
    X(gdImageSetClip, 20)                                                                          \
    X(gdImageGetClip, 20)                                                                          \
    X(gdImageBoundsSafe, 12)                                                                       \
    X(gdFontCacheSetup, 0)                                                                         \
    X(gdFontCacheShutdown, 0)                                                                      \
    X(gdImageStringFT, 44)                                                                         \
    X(gdFTUseFontConfig, 4)                                                                        \
    X(gdImagePolygon, 16)                                                                          \
    X(gdImageOpenPolygon, 16)                                                                      \
    X(gdImageFilledPolygon, 16)                                                                    \
    X(gdImageColorAllocate, 16)                                                                    \
    X(gdImageColorAllocateAlpha, 20)                                                               \
    X(gdImageColorClosest, 16)                                                                     \
    X(gdImageColorClosestAlpha, 20)                                                                \
    X(gdImageColorClosestHWB, 16)                                                                  \
    X(gdImageColorExact, 16)                                                                       \
    X(gdImageColorExactAlpha, 20)                                                                  \
    X(gdImageColorResolve, 16)                                                                     \
    X(gdImageColorResolveAlpha, 20)                                                                \
    X(gdImageColorDeallocate, 8)                                                                   \
    X(gdImageCreatePaletteFromTrueColor, 12)                                                       \
    X(gdImageTrueColorToPalette, 12)                                                               \
    X(gdImageColorTransparent, 8)                                                                  \
    X(gdImagePaletteCopy, 8)                                                                       \
    X(gdImagePngCtx, 8)                                                                            \
    X(gdImageGifCtx, 8)                                                                            \
    X(gdImageWBMPCtx, 12)                                                                          \
    X(gdFree, 4)                                                                                   \
    X(gdImageJpegCtx, 12)                                                                          \
    X(gdImageWebpCtx, 12)                                                                          \
    X(gdImageAvifCtx, 16)                                                                          \
    X(gdImageGifAnimBeginCtx, 16)                                                                  \
    X(gdImageGifAnimAddCtx, 32)                                                                    \
    X(gdImageGifAnimEndCtx, 4)                                                                     \
    X(gdImageFilledArc, 36)                                                                        \
    X(gdImageArc, 32)                                                                              \
    X(gdImageEllipse, 24)                                                                          \
    X(gdImageFilledEllipse, 24)                                                                    \
    X(gdImageFillToBorder, 20)                                                                     \
    X(gdImageFill, 16)                                                                             \
    X(gdImageCopy, 32)                                                                             \
    X(gdImageCopyMerge, 36)                                                                        \
    X(gdImageCopyMergeGray, 36)                                                                    \
    X(gdImageCopyResized, 40)                                                                      \
    X(gdImageCopyResampled, 40)                                                                    \
    X(gdImageCopyRotated, 44)                                                                      \
    X(gdImageSetBrush, 8)                                                                          \
    X(gdImageSetTile, 8)                                                                           \
    X(gdImageSetAntiAliased, 8)                                                                    \
    X(gdImageSetAntiAliasedDontBlend, 12)                                                          \
    X(gdImageSetStyle, 12)                                                                         \
    X(gdImageSetThickness, 8)                                                                      \
    X(gdImageInterlace, 8)                                                                         \
    X(gdImageAlphaBlending, 8)                                                                     \
    X(gdImageSaveAlpha, 8)                                                                         \
    X(gdImageCompare, 8)                                                                           \
    X(gdImageSquareToCircle, 8)                                                                    \
    X(gdImageStringFTCircle, 60)                                                                   \
    X(gdImageSharpen, 8)                                                                           \
    X(gdImageCrop, 8)                                                                              \
    X(gdImageCropAuto, 8)                                                                          \
    X(gdImageCropThreshold, 12)                                                                    \
    X(gdVersionString, 0)
// clang-format on

constexpr int kGdFallbackCount = 83;

// One field per libgd function, filled as a program first needs it. The two font-cache fields
// stay empty: those functions are bound once for each copy of libgd (GdMessages.cpp).
struct GdFunctions {
// Each row becomes a pointer whose type is taken from the libgd declaration of the same name, so
// every call through a field is checked against gd.h's argument and return types. The byte count
// is not used here; only the decorated names in GdFunctions.cpp use it. For example, gdImageLine
// takes an image and five ints, which is six 4-byte arguments, so its row carries 24.
#define ZK_GD_FIELD(name, bytes) decltype(&::name) name;
    // The fields follow the list's order, and kFallbacks in GdFunctions.cpp expands the same list,
    // so both always share one set of names. A new row therefore adds a field and a decorated name
    // together. kGdFallbackCount must then rise by one, or the static_assert in GdFunctions.cpp
    // fails; the list now holds 83 rows. Fields are plain pointers with no initializer here, so a
    // GdFunctions value holds no bindings until a caller sets them.
    ZK_GD_FUNCTIONS(ZK_GD_FIELD)
#undef ZK_GD_FIELD
};

// The decorated name of a libgd function, or null when the name is not one of the library's.
const char* GdDecoratedName(const char* name);
