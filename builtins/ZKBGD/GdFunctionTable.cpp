// The image library's descriptor table: 122 rows.
#include <string_view>

#include "builtins/ZKBGD/GdBuiltins.h"

namespace {

// Counts a name's characters up to its terminating zero, so that each row and parameter carries
// the length beside the text. For example, "gdImageSX" gives 9 and "im" gives 2. It is constexpr
// so that the parameter lists below can be built as constants.
constexpr std::uint32_t Length(const char* text) {
    return static_cast<std::uint32_t>(std::string_view(text).size());
}
// A parameter taken by value: its name, the name's length and flags of 0.
constexpr BuiltinParameterEntry In(const char* name) { return {name, Length(name), 0}; }
// A parameter taken by reference, marked with kByReference. These are the parameters a row writes
// back into (clip corners, output bytes) or reads as an array or as a variable's own bytes
// (points, style, data).
constexpr BuiltinParameterEntry Ref(const char* name) {
    return {name, Length(name), BuiltinParameterEntry::kByReference};
}

// The parameter lists are shared between rows. Each list's order is the order its rows read their
// parameters by index. For kLine, im is parameter 0, x1 to y2 are 1 to 4, and color is 5, as the
// line rows read call.Int(1..4) and call.Colour(5).
constexpr BuiltinParameterEntry kSize[] = {In("sx"), In("sy")};
constexpr BuiltinParameterEntry kLoadFile[] = {In("filename"), In("location")};
// The data is taken by reference so that a memory reader can run over the variable's own bytes
// rather than over a copy of them.
constexpr BuiltinParameterEntry kLoadMemory[] = {Ref("data")};
constexpr BuiltinParameterEntry kLoadPartFile[] = {In("filename"), In("location"), In("srcx"),
                                                   In("srcy"),     In("w"),        In("h")};
constexpr BuiltinParameterEntry kLoadPartMemory[] = {Ref("data"), In("srcx"), In("srcy"), In("w"),
                                                     In("h")};
constexpr BuiltinParameterEntry kImage[] = {In("im")};
// The file forms of a save name a file and its location. The memory forms take output by reference
// to receive the encoded bytes. The Output forms take neither, because they write onto the
// program's output.
constexpr BuiltinParameterEntry kSaveFile[] = {In("im"), In("filename"), In("location")};
constexpr BuiltinParameterEntry kSaveMemory[] = {In("im"), Ref("output")};
constexpr BuiltinParameterEntry kWbmpFile[] = {In("im"), In("fg"), In("filename"), In("location")};
constexpr BuiltinParameterEntry kWbmpMemory[] = {In("im"), In("fg"), Ref("output")};
constexpr BuiltinParameterEntry kWbmpOutput[] = {In("im"), In("fg")};
constexpr BuiltinParameterEntry kQualityFile[] = {In("im"), In("filename"), In("location"),
                                                  In("quality")};
constexpr BuiltinParameterEntry kQualityMemory[] = {In("im"), Ref("output"), In("quality")};
constexpr BuiltinParameterEntry kQualityOutput[] = {In("im"), In("quality")};
constexpr BuiltinParameterEntry kAvifFile[] = {In("im"), In("filename"), In("location"),
                                               In("quality"), In("speed")};
constexpr BuiltinParameterEntry kAvifMemory[] = {In("im"), Ref("output"), In("quality"),
                                                 In("speed")};
constexpr BuiltinParameterEntry kAvifOutput[] = {In("im"), In("quality"), In("speed")};
// Only the file form of the animation's beginning names a file. The memory and output forms share
// kAnimBeginOther.
constexpr BuiltinParameterEntry kAnimBegin[] = {In("im"), In("filename"), In("location"),
                                                In("GlobalCM"), In("Loops")};
constexpr BuiltinParameterEntry kAnimBeginOther[] = {In("im"), In("GlobalCM"), In("Loops")};
// The Add lists for a file and for memory differ only in the name of their second parameter ("out"
// or "ctx"). The Output form has no such parameter, so its LocalCM moves up to index 1.
constexpr BuiltinParameterEntry kAnimAdd[] = {In("im"),       In("out"),    In("LocalCM"),
                                              In("LeftOfs"),  In("TopOfs"), In("Delay"),
                                              In("Disposal"), In("previm")};
constexpr BuiltinParameterEntry kAnimAddMemory[] = {In("im"),       In("ctx"),    In("LocalCM"),
                                                    In("LeftOfs"),  In("TopOfs"), In("Delay"),
                                                    In("Disposal"), In("previm")};
constexpr BuiltinParameterEntry kAnimAddOutput[] = {In("im"),     In("LocalCM"), In("LeftOfs"),
                                                    In("TopOfs"), In("Delay"),   In("Disposal"),
                                                    In("previm")};
constexpr BuiltinParameterEntry kAnimEnd[] = {In("out")};
// Ending a memory animation takes output by reference, as the other memory forms do, to receive
// the finished bytes.
constexpr BuiltinParameterEntry kAnimEndMemory[] = {In("ctx"), Ref("output")};

constexpr BuiltinParameterEntry kPixel[] = {In("im"), In("x"), In("y"), In("color")};
constexpr BuiltinParameterEntry kPoint[] = {In("im"), In("x"), In("y")};
constexpr BuiltinParameterEntry kLine[] = {In("im"), In("x1"), In("y1"),
                                           In("x2"), In("y2"), In("color")};
constexpr BuiltinParameterEntry kClip[] = {In("im"), In("x1"), In("y1"), In("x2"), In("y2")};
// All four corners are by reference. bi_gdImageGetClip writes them into parameters 1 to 4 in the
// order x1, y1, x2, y2.
constexpr BuiltinParameterEntry kGetClip[] = {In("im"), Ref("x1P"), Ref("y1P"), Ref("x2P"),
                                              Ref("y2P")};
// points is an array by reference and n is the number of points read from it. The drawing code
// refuses the call when any of the n points is missing.
constexpr BuiltinParameterEntry kPolygon[] = {In("im"), Ref("points"), In("n"), In("color")};
// style is the ninth parameter and is read only by gdImageFilledArc. The gdImageArc row passes a
// count of 8, so it declares just the first eight.
constexpr BuiltinParameterEntry kArc[] = {In("im"), In("cx"), In("cy"),    In("w"),    In("h"),
                                          In("s"),  In("e"),  In("color"), In("style")};
constexpr BuiltinParameterEntry kEllipse[] = {In("im"), In("cx"), In("cy"),
                                              In("w"),  In("h"),  In("color")};
constexpr BuiltinParameterEntry kFillToBorder[] = {In("im"), In("x"), In("y"), In("border"),
                                                   In("color")};
// Shared by the colour rows. The forms without alpha pass a count of 4 and so drop "a". kTrueColor
// below serves gdTrueColor in the same way with a count of 3, leaving r, g and b.
constexpr BuiltinParameterEntry kRgba[] = {In("im"), In("r"), In("g"), In("b"), In("a")};
constexpr BuiltinParameterEntry kImageColor[] = {In("im"), In("color")};
constexpr BuiltinParameterEntry kToPalette[] = {In("im"), In("ditherFlag"), In("colorsWanted")};
constexpr BuiltinParameterEntry kDstSrc[] = {In("dst"), In("src")};
constexpr BuiltinParameterEntry kTrueColor[] = {In("r"), In("g"), In("b"), In("a")};
constexpr BuiltinParameterEntry kImageC[] = {In("im"), In("c")};
// pct is parameter 8, read by the merge rows as call.Int(8). gdImageCopy passes a count of 8 and
// takes the first eight parameters without it.
constexpr BuiltinParameterEntry kCopy[] = {In("dst"),  In("src"),  In("dstX"),
                                           In("dstY"), In("srcX"), In("srcY"),
                                           In("w"),    In("h"),    In("pct")};
// dstW and dstH (6 and 7) are checked against the destination, and srcW and srcH (8 and 9) against
// the source, before libgd scales.
constexpr BuiltinParameterEntry kResize[] = {In("dst"),  In("src"),  In("dstX"), In("dstY"),
                                             In("srcX"), In("srcY"), In("dstW"), In("dstH"),
                                             In("srcW"), In("srcH")};
// dstX and dstY are read as reals by bi_gdImageCopyRotated; the rest are read as integers.
constexpr BuiltinParameterEntry kRotate[] = {In("dst"),      In("src"),       In("dstX"),
                                             In("dstY"),     In("srcX"),      In("srcY"),
                                             In("srcWidth"), In("srcHeight"), In("angle")};
constexpr BuiltinParameterEntry kBrush[] = {In("im"), In("brush")};
constexpr BuiltinParameterEntry kTile[] = {In("im"), In("tile")};
constexpr BuiltinParameterEntry kDontBlend[] = {In("im"), In("color"), In("dont_blend")};
// style is an array by reference holding n colours. A non-positive n makes the row do nothing.
constexpr BuiltinParameterEntry kStyle[] = {In("im"), Ref("style"), In("n")};
constexpr BuiltinParameterEntry kThickness[] = {In("im"), In("thickness")};
constexpr BuiltinParameterEntry kInterlace[] = {In("im"), In("interlaceArg")};
constexpr BuiltinParameterEntry kAlphaBlending[] = {In("im"), In("alphaBlendingArg")};
constexpr BuiltinParameterEntry kSaveAlpha[] = {In("im"), In("saveAlphaArg")};
constexpr BuiltinParameterEntry kCompare[] = {In("im1"), In("im2")};
constexpr BuiltinParameterEntry kRadius[] = {In("im"), In("radius")};
constexpr BuiltinParameterEntry kPct[] = {In("im"), In("pct")};
// rect is passed by reference, like the other parameters that name a script variable rather than a
// plain value.
constexpr BuiltinParameterEntry kCrop[] = {In("im"), Ref("rect")};
constexpr BuiltinParameterEntry kCropAuto[] = {In("im"), In("cropmode")};
constexpr BuiltinParameterEntry kCropThreshold[] = {In("im"), In("color"), In("threshold")};
// brect is passed by reference, among parameters that are otherwise all by value.
constexpr BuiltinParameterEntry kStringFT[] = {In("im"),       Ref("brect"), In("fg"),
                                               In("fontlist"), In("ptsize"), In("angle"),
                                               In("x"),        In("y"),      In("string")};
constexpr BuiltinParameterEntry kStringFTCircle[] = {
    In("im"),   In("cx"),     In("cy"),  In("radius"), In("textRadius"), In("fillPortion"),
    In("font"), In("points"), In("top"), In("bottom"), In("fgcolor")};

// N is deduced from the list, and count defaults to it. A smaller count declares only the first
// count parameters, which lets one list serve a row that takes fewer, as with gdImageArc's 8. The
// builtin is stored in the row as an untyped pointer.
template <size_t N>
BuiltinFunctionEntry Row(const char* name, const BuiltinParameterEntry (&parameters)[N],
                         ZK_GD_BUILTIN((*entry)), size_t count = N) {
    return {name, Length(name), static_cast<std::uint32_t>(count), parameters,
            reinterpret_cast<void*>(entry)};
}

// The row of a builtin with no parameters: a count of 0 and no list.
BuiltinFunctionEntry Row(const char* name, ZK_GD_BUILTIN((*entry))) {
    return {name, Length(name), 0, nullptr, reinterpret_cast<void*>(entry)};
}

// Each row pairs a script-visible name with its parameter list and builtin. The list ends in an
// all-null row after the last function.
const BuiltinFunctionEntry kFunctions[] = {
    Row("gdImageCreate", kSize, bi_gdImageCreate),
    Row("gdImageCreateTrueColor", kSize, bi_gdImageCreateTrueColor),
    Row("gdImageCreateFromPng", kLoadFile, bi_gdImageCreateFromPng),
    Row("gdImageCreateFromPngMem", kLoadMemory, bi_gdImageCreateFromPngMem),
    Row("gdImageCreateFromGif", kLoadFile, bi_gdImageCreateFromGif),
    Row("gdImageCreateFromGifMem", kLoadMemory, bi_gdImageCreateFromGifMem),
    Row("gdImageCreateFromWBMP", kLoadFile, bi_gdImageCreateFromWBMP),
    Row("gdImageCreateFromWBMPMem", kLoadMemory, bi_gdImageCreateFromWBMPMem),
    Row("gdImageCreateFromJpeg", kLoadFile, bi_gdImageCreateFromJpeg),
    Row("gdImageCreateFromJpegMem", kLoadMemory, bi_gdImageCreateFromJpegMem),
    Row("gdImageCreateFromWebp", kLoadFile, GdCreateFromWebp),
    Row("gdImageCreateFromWebpMem", kLoadMemory, GdCreateFromWebpMem),
    Row("gdImageCreateFromAvif", kLoadFile, GdCreateFromAvif),
    Row("gdImageCreateFromAvifMem", kLoadMemory, GdCreateFromAvifMem),
    Row("gdImageCreateFromGd", kLoadFile, bi_gdImageCreateFromGd),
    Row("gdImageCreateFromGdMem", kLoadMemory, bi_gdImageCreateFromGdMem),
    Row("gdImageCreateFromGd2", kLoadFile, bi_gdImageCreateFromGd2),
    Row("gdImageCreateFromGd2Mem", kLoadMemory, bi_gdImageCreateFromGd2Mem),
    Row("gdImageCreateFromGd2Part", kLoadPartFile, bi_gdImageCreateFromGd2Part),
    Row("gdImageCreateFromGd2PartMem", kLoadPartMemory, bi_gdImageCreateFromGd2PartMem),
    Row("gdImageDestroy", kImage, bi_gdImageDestroy),
    Row("gdImagePng", kSaveFile, bi_gdImagePng),
    Row("gdImagePngMem", kSaveMemory, bi_gdImagePngMem),
    Row("gdImagePngOutput", kImage, bi_gdImagePngOutput),
    Row("gdImageGif", kSaveFile, bi_gdImageGif),
    Row("gdImageGifMem", kSaveMemory, bi_gdImageGifMem),
    Row("gdImageGifOutput", kImage, bi_gdImageGifOutput),
    Row("gdImageWBMP", kWbmpFile, bi_gdImageWBMP),
    Row("gdImageWBMPMem", kWbmpMemory, bi_gdImageWBMPMem),
    Row("gdImageWBMPOutput", kWbmpOutput, bi_gdImageWBMPOutput),
    Row("gdImageJpeg", kQualityFile, bi_gdImageJpeg),
    Row("gdImageJpegMem", kQualityMemory, bi_gdImageJpegMem),
    Row("gdImageJpegOutput", kQualityOutput, bi_gdImageJpegOutput),
    Row("gdImageWebp", kQualityFile, GdWebp),
    Row("gdImageWebpMem", kQualityMemory, GdWebpMem),
    Row("gdImageWebpOutput", kQualityOutput, GdWebpOutput),
    Row("gdImageAvif", kAvifFile, GdAvif),
    Row("gdImageAvifMem", kAvifMemory, GdAvifMem),
    Row("gdImageAvifOutput", kAvifOutput, GdAvifOutput),
    Row("gdImageGifAnimBegin", kAnimBegin, bi_gdImageGifAnimBegin),
    Row("gdImageGifAnimBeginMem", kAnimBeginOther, bi_gdImageGifAnimBeginMem),
    Row("gdImageGifAnimBeginOutput", kAnimBeginOther, bi_gdImageGifAnimBeginOutput),
    Row("gdImageGifAnimAdd", kAnimAdd, bi_gdImageGifAnimAdd),
    Row("gdImageGifAnimAddMem", kAnimAddMemory, bi_gdImageGifAnimAddMem),
    Row("gdImageGifAnimAddOutput", kAnimAddOutput, bi_gdImageGifAnimAddOutput),
    Row("gdImageGifAnimEnd", kAnimEnd, bi_gdImageGifAnimEnd),
    Row("gdImageGifAnimEndMem", kAnimEndMemory, bi_gdImageGifAnimEndMem),
    Row("gdImageGifAnimEndOutput", bi_gdImageGifAnimEndOutput),

    Row("gdImageSetPixel", kPixel, bi_gdImageSetPixel),
    Row("gdImageGetPixel", kPoint, bi_gdImageGetPixel),
    Row("gdImageGetTrueColorPixel", kPoint, bi_gdImageGetTrueColorPixel),
    Row("gdImageBoundsSafe", kPoint, bi_gdImageBoundsSafe),
    Row("gdImageAABlend", kImage, bi_gdImageAABlend),
    Row("gdImageLine", kLine, bi_gdImageLine),
    Row("gdImageDashedLine", kLine, bi_gdImageDashedLine),
    Row("gdImageRectangle", kLine, bi_gdImageRectangle),
    Row("gdImageFilledRectangle", kLine, bi_gdImageFilledRectangle),
    Row("gdImageSetClip", kClip, bi_gdImageSetClip),
    Row("gdImageGetClip", kGetClip, bi_gdImageGetClip),
    Row("gdImagePolygon", kPolygon, bi_gdImagePolygon),
    Row("gdImageOpenPolygon", kPolygon, bi_gdImageOpenPolygon),
    Row("gdImageFilledPolygon", kPolygon, bi_gdImageFilledPolygon),
    Row("gdImageArc", kArc, bi_gdImageArc, 8),
    Row("gdImageFilledArc", kArc, bi_gdImageFilledArc),
    Row("gdImageEllipse", kEllipse, bi_gdImageEllipse),
    Row("gdImageFilledEllipse", kEllipse, bi_gdImageFilledEllipse),
    Row("gdImageFill", kPixel, bi_gdImageFill),
    Row("gdImageFillToBorder", kFillToBorder, bi_gdImageFillToBorder),
    Row("gdImageColorAllocate", kRgba, bi_gdImageColorAllocate, 4),
    Row("gdImageColorAllocateAlpha", kRgba, bi_gdImageColorAllocateAlpha),
    Row("gdImageColorClosest", kRgba, bi_gdImageColorClosest, 4),
    Row("gdImageColorClosestAlpha", kRgba, bi_gdImageColorClosestAlpha),
    Row("gdImageColorClosestHWB", kRgba, bi_gdImageColorClosestHWB, 4),
    Row("gdImageColorExact", kRgba, bi_gdImageColorExact, 4),
    Row("gdImageColorExactAlpha", kRgba, bi_gdImageColorExactAlpha),
    Row("gdImageColorResolve", kRgba, bi_gdImageColorResolve, 4),
    Row("gdImageColorResolveAlpha", kRgba, bi_gdImageColorResolveAlpha),
    Row("gdImageColorDeallocate", kImageColor, bi_gdImageColorDeallocate),
    Row("gdImageColorTransparent", kImageColor, bi_gdImageColorTransparent),
    Row("gdImageCreatePaletteFromTrueColor", kToPalette, bi_gdImageCreatePaletteFromTrueColor),
    Row("gdImageTrueColorToPalette", kToPalette, bi_gdImageTrueColorToPalette),
    Row("gdImagePaletteCopy", kDstSrc, bi_gdImagePaletteCopy),
    Row("gdTrueColor", kTrueColor, bi_gdTrueColor, 3),
    Row("gdTrueColorAlpha", kTrueColor, bi_gdTrueColorAlpha),
    Row("gdImageRed", kImageC, bi_gdImageRed),
    Row("gdImageGreen", kImageC, bi_gdImageGreen),
    Row("gdImageBlue", kImageC, bi_gdImageBlue),
    Row("gdImageAlpha", kImageC, bi_gdImageAlpha),
    Row("gdImageCopy", kCopy, bi_gdImageCopy, 8),
    Row("gdImageCopyMerge", kCopy, bi_gdImageCopyMerge),
    Row("gdImageCopyMergeGray", kCopy, bi_gdImageCopyMergeGray),
    Row("gdImageCopyResized", kResize, bi_gdImageCopyResized),
    Row("gdImageCopyResampled", kResize, bi_gdImageCopyResampled),
    Row("gdImageCopyRotated", kRotate, bi_gdImageCopyRotated),
    Row("gdImageSetBrush", kBrush, bi_gdImageSetBrush),
    Row("gdImageSetTile", kTile, bi_gdImageSetTile),
    Row("gdImageSetAntiAliased", kImageC, bi_gdImageSetAntiAliased),
    Row("gdImageSetAntiAliasedDontBlend", kDontBlend, bi_gdImageSetAntiAliasedDontBlend),
    Row("gdImageSetStyle", kStyle, bi_gdImageSetStyle),
    Row("gdImageSetThickness", kThickness, bi_gdImageSetThickness),
    Row("gdImageInterlace", kInterlace, bi_gdImageInterlace),
    Row("gdImageAlphaBlending", kAlphaBlending, bi_gdImageAlphaBlending),
    Row("gdImageSaveAlpha", kSaveAlpha, bi_gdImageSaveAlpha),
    Row("gdImageSX", kImage, bi_gdImageSX),
    Row("gdImageSY", kImage, bi_gdImageSY),
    Row("gdImageColorsTotal", kImage, bi_gdImageColorsTotal),
    Row("gdImageGetTransparent", kImage, bi_gdImageGetTransparent),
    Row("gdImageGetInterlaced", kImage, bi_gdImageGetInterlaced),
    Row("gdImageTrueColor", kImage, bi_gdImageTrueColor),
    Row("gdImagePalettePixel", kPoint, bi_gdImagePalettePixel),
    Row("gdImageTrueColorPixel", kPoint, bi_gdImageTrueColorPixel),
    Row("gdImageCompare", kCompare, bi_gdImageCompare),
    Row("gdImageSquareToCircle", kRadius, bi_gdImageSquareToCircle),
    Row("gdImageSharpen", kPct, bi_gdImageSharpen),
    Row("gdImageCrop", kCrop, GdCrop),
    Row("gdImageCropAuto", kCropAuto, GdCropAuto),
    Row("gdImageCropThreshold", kCropThreshold, GdCropThreshold),
    Row("gdImageStringFT", kStringFT, bi_gdImageStringFT),
    Row("gdImageStringFTCircle", kStringFTCircle, bi_gdImageStringFTCircle),

    Row("gdLastError", bi_gdLastError),
    Row("gdClearLastError", bi_gdClearLastError),
    Row("gdVersionString", GdVersionString),
    {nullptr, 0, 0, nullptr, nullptr},
};

// Adding or removing a row without changing this count stops the build: 122 rows plus the end row
// make 123 elements.
static_assert(sizeof kFunctions / sizeof kFunctions[0] == 123, "122 rows and the end row");

// The table's version constant, a 0, and the rows. Every part has static storage, so nothing here
// is allocated or freed.
const BuiltinFunctionTable kTable = {BuiltinFunctionTable::kVersion, 0, kFunctions};

}  // namespace

// Returns the same table on every call. The table and all the lists it points to are
// namespace-scope constants, so the pointer stays valid for as long as the module is loaded.
ZIRK_EXPORT const BuiltinFunctionTable* zirk_function_table() { return &kTable; }
