// The entries of the image library's descriptor rows. Rows keep libgd's mixed-case names; most
// are exported as bi_ plus the row's name. The WebP and AVIF rows, the crop rows and
// gdVersionString have entries of their own that the library does not export.
#pragma once

#include "builtins/ZKBGD/GdCall.h"

// clang-format off
#define ZK_GD_EXPORTED_BUILTINS(X)                                                                 \
    X(gdImageCreate)                                                                               \
    X(gdImageCreateTrueColor)                                                                      \
    X(gdImageCreateFromPng)                                                                        \
    X(gdImageCreateFromPngMem)                                                                     \
    X(gdImageCreateFromGif)                                                                        \
    X(gdImageCreateFromGifMem)                                                                     \
    X(gdImageCreateFromWBMP)                                                                       \
    X(gdImageCreateFromWBMPMem)                                                                    \
    X(gdImageCreateFromJpeg)                                                                       \
    X(gdImageCreateFromJpegMem)                                                                    \
    X(gdImageCreateFromGd)                                                                         \
    X(gdImageCreateFromGdMem)                                                                      \
    X(gdImageCreateFromGd2)                                                                        \
    X(gdImageCreateFromGd2Mem)                                                                     \
    X(gdImageCreateFromGd2Part)                                                                    \
    X(gdImageCreateFromGd2PartMem)                                                                 \
    X(gdImageDestroy)                                                                              \
    X(gdImagePng)                                                                                  \
    X(gdImagePngMem)                                                                               \
    X(gdImagePngOutput)                                                                            \
    X(gdImageGif)                                                                                  \
    X(gdImageGifMem)                                                                               \
    X(gdImageGifOutput)                                                                            \
    X(gdImageWBMP)                                                                                 \
    X(gdImageWBMPMem)                                                                              \
    X(gdImageWBMPOutput)                                                                           \
    X(gdImageJpeg)                                                                                 \
    X(gdImageJpegMem)                                                                              \
    X(gdImageJpegOutput)                                                                           \
    X(gdImageGifAnimBegin)                                                                         \
    X(gdImageGifAnimBeginMem)                                                                      \
    X(gdImageGifAnimBeginOutput)                                                                   \
    X(gdImageGifAnimAdd)                                                                           \
    X(gdImageGifAnimAddMem)                                                                        \
    X(gdImageGifAnimAddOutput)                                                                     \
    X(gdImageGifAnimEnd)                                                                           \
    X(gdImageGifAnimEndMem)                                                                        \
    X(gdImageGifAnimEndOutput)                                                                     \
    X(gdImageSetPixel)                                                                             \
    X(gdImageGetPixel)                                                                             \
    X(gdImageGetTrueColorPixel)                                                                    \
    X(gdImageBoundsSafe)                                                                           \
    X(gdImageAABlend)                                                                              \
    X(gdImageLine)                                                                                 \
    X(gdImageDashedLine)                                                                           \
    X(gdImageRectangle)                                                                            \
    X(gdImageFilledRectangle)                                                                      \
    X(gdImageSetClip)                                                                              \
    X(gdImageGetClip)                                                                              \
    X(gdImagePolygon)                                                                              \
    X(gdImageOpenPolygon)                                                                          \
    X(gdImageFilledPolygon)                                                                        \
    X(gdImageArc)                                                                                  \
    X(gdImageFilledArc)                                                                            \
    X(gdImageEllipse)                                                                              \
    X(gdImageFilledEllipse)                                                                        \
    X(gdImageFill)                                                                                 \
    X(gdImageFillToBorder)                                                                         \
    X(gdImageColorAllocate)                                                                        \
    X(gdImageColorAllocateAlpha)                                                                   \
    X(gdImageColorClosest)                                                                         \
    X(gdImageColorClosestAlpha)                                                                    \
    X(gdImageColorClosestHWB)                                                                      \
    X(gdImageColorExact)                                                                           \
    X(gdImageColorExactAlpha)                                                                      \
    X(gdImageColorResolve)                                                                         \
    X(gdImageColorResolveAlpha)                                                                    \
    X(gdImageColorDeallocate)                                                                      \
    X(gdImageColorTransparent)                                                                     \
    X(gdImageCreatePaletteFromTrueColor)                                                           \
    X(gdImageTrueColorToPalette)                                                                   \
    X(gdImagePaletteCopy)                                                                          \
    X(gdTrueColor)                                                                                 \
    X(gdTrueColorAlpha)                                                                            \
    X(gdImageRed)                                                                                  \
    X(gdImageGreen)                                                                                \
    X(gdImageBlue)                                                                                 \
    X(gdImageAlpha)                                                                                \
    X(gdImageCopy)                                                                                 \
    X(gdImageCopyMerge)                                                                            \
    X(gdImageCopyMergeGray)                                                                        \
    X(gdImageCopyResized)                                                                          \
    X(gdImageCopyResampled)                                                                        \
    X(gdImageCopyRotated)                                                                          \
    X(gdImageSetBrush)                                                                             \
    X(gdImageSetTile)                                                                              \
    X(gdImageSetAntiAliased)                                                                       \
    X(gdImageSetAntiAliasedDontBlend)                                                              \
    X(gdImageSetStyle)                                                                             \
    X(gdImageSetThickness)                                                                         \
    X(gdImageInterlace)                                                                            \
    X(gdImageAlphaBlending)                                                                        \
    X(gdImageSaveAlpha)                                                                            \
    X(gdImageSX)                                                                                   \
    X(gdImageSY)                                                                                   \
    X(gdImageColorsTotal)                                                                          \
    X(gdImageGetTransparent)                                                                       \
    X(gdImageGetInterlaced)                                                                        \
    X(gdImageTrueColor)                                                                            \
    X(gdImagePalettePixel)                                                                         \
    X(gdImageTrueColorPixel)                                                                       \
    X(gdImageCompare)                                                                              \
    X(gdImageSquareToCircle)                                                                       \
    X(gdImageSharpen)                                                                              \
    X(gdImageStringFT)                                                                             \
    X(gdImageStringFTCircle)                                                                       \
    X(gdLastError)                                                                                 \
    X(gdClearLastError)
// clang-format on

#define ZK_DECLARE_EXPORTED_GD_BUILTIN(name) ZIRK_EXPORT ZK_GD_BUILTIN(bi_##name);
// Expands to one exported declaration per row of the list above, named bi_ plus the row's name:
// X(gdImageLine) declares bi_gdImageLine with the ZK_GD_BUILTIN signature of program, parameter
// hash, result variable and cache slot. Adding a name to ZK_GD_EXPORTED_BUILTINS is enough to
// declare and export it. The helper macro is undefined on the next line so that it does not reach
// any file that includes this one.
ZK_GD_EXPORTED_BUILTINS(ZK_DECLARE_EXPORTED_GD_BUILTIN)
#undef ZK_DECLARE_EXPORTED_GD_BUILTIN

// Entries without an export.
ZK_GD_BUILTIN(GdCreateFromWebp);
// These entries share the ZK_GD_BUILTIN signature but carry no ZIRK_EXPORT and no bi_ prefix, so
// only code that names them can reach them.
ZK_GD_BUILTIN(GdCreateFromWebpMem);
ZK_GD_BUILTIN(GdCreateFromAvif);
ZK_GD_BUILTIN(GdCreateFromAvifMem);
ZK_GD_BUILTIN(GdWebp);
ZK_GD_BUILTIN(GdWebpMem);
ZK_GD_BUILTIN(GdWebpOutput);
// The AVIF entries follow the same three-way split as the WebP ones above: to a file, to memory
// and to the program's output.
ZK_GD_BUILTIN(GdAvif);
ZK_GD_BUILTIN(GdAvifMem);
ZK_GD_BUILTIN(GdAvifOutput);
// The crop entries are declared here too, so the library's rows can refer to them by these names.
ZK_GD_BUILTIN(GdCrop);
ZK_GD_BUILTIN(GdCropAuto);
ZK_GD_BUILTIN(GdCropThreshold);
// It takes the same parameters as every other entry, even though its name suggests it reads none
// of them.
ZK_GD_BUILTIN(GdVersionString);
