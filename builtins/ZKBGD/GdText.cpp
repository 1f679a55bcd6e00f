// Comparison, transforms, cropping, FreeType text, and the frame's own rows: the last-error
// text and libgd's version.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "builtins/ZKBGD/GdBounds.h"
#include "builtins/ZKBGD/GdBuiltins.h"
#include "builtins/ZKBGD/GdImageSize.h"

namespace {

constexpr char kErrorKey[] = "Zirk-LIBGD-Error";
constexpr int kErrorKeyLength = 16;

// A NUL-terminated copy of a parameter's bytes in program memory; a NUL inside the value ends
// the text libgd sees.
class TextCopy {
   public:
    TextCopy(zkProgram program, zkVariable variable) : program_(program) {
        int length = 0;
        const char* bytes = zkVariable_Value(variable, &length);
        if (bytes == nullptr) length = 0;
        text_ = static_cast<char*>(zkProgram_Allocate(program, static_cast<size_t>(length) + 1));
        if (text_ != nullptr) {
            if (length > 0) std::memcpy(text_, bytes, static_cast<size_t>(length));
            text_[length] = '\0';
        }
    }
    ~TextCopy() { zkProgram_Free(program_, text_); }
    TextCopy(const TextCopy&) = delete;
    TextCopy& operator=(const TextCopy&) = delete;

    char* Get() const { return text_; }

   private:
    zkProgram program_;
    char* text_;
};

// What FreeType text may cost. libgd renders every glyph at its full size, wherever it lands,
// so the work and memory go with the size in pixels squared, per character.
// - gdImageStringFT: (size in pixels)^2 x characters at most kGdPixelLimit, and on an image a
//   size in pixels of at most kTextSizeFactor x (width + height): a larger glyph shows no more
//   of itself.
// - gdImageStringFTCircle: the text is drawn into images of its own size at the point size,
//   then mapped onto the circle, so points x max(characters of top, of bottom, 6) at most
//   kCircleTextLimit; the circle, 2 x radius across, at most the image's pixels plus
//   kCircleAllowance; textRadius within radius and fillPortion within 1, as libgd means them.
constexpr double kPixelsPerPoint = 96.0 / 72.0;  // libgd's default resolution
constexpr int kTextSizeFactor = 4;
constexpr double kCircleTextLimit = 512;
constexpr int kCircleMinimumCharacters = 6;
constexpr double kCircleAllowance = 1 << 20;

// Characters of UTF-8 text: its bytes that begin one.
size_t Characters(const char* text) {
    size_t n = 0;
    for (const char* p = text; *p != '\0'; p++) {
        if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80) n++;
    }
    return n;
}

// Whether text of `characters` at `points` fits the budget (and the image, when there is one).
bool TextFits(const gdImage* image, double points, size_t characters) {
    if (!std::isfinite(points)) return false;
    double pixels = std::fabs(points) * kPixelsPerPoint;
    if (image != nullptr &&
        pixels > kTextSizeFactor * (static_cast<double>(image->sx) + image->sy)) {
        return false;
    }
    return pixels * pixels * static_cast<double>(std::max<size_t>(characters, 1)) <=
           static_cast<double>(kGdPixelLimit);
}

bool CircleFits(const gdImage& image, double radius, double text_radius, double fill, double points,
                size_t characters) {
    if (!std::isfinite(radius) || !std::isfinite(text_radius) || !std::isfinite(fill) ||
        !std::isfinite(points)) {
        return false;
    }
    double side = 2 * std::fabs(radius);
    double pixels = static_cast<double>(image.sx) * image.sy;
    return side * side <= pixels + kCircleAllowance &&
           std::fabs(text_radius) <= std::fabs(radius) && std::fabs(fill) <= 1 &&
           std::fabs(points) *
                   static_cast<double>(std::max<size_t>(characters, kCircleMinimumCharacters)) <=
               kCircleTextLimit;
}

constexpr char kTextTooLarge[] = "The text is too large";

// The text rows need a libgd that finds fonts through fontconfig.
bool RequireFontconfig(const GdCall& call) {
    if (call.State()->fontconfig) return true;
    GdReport(call.Program(), call.Result(),
             "gdImageStringFT requires a libgd installation that supports fontconfig");
    return false;
}

}  // namespace

ZK_GD_ROW(bi_gdImageCompare) {
    ZK_GD_BEGIN(gdImageCompare);
    ZK_GD_IMAGE(im1, 0);
    ZK_GD_IMAGE(im2, 1);
    call.SetInt(gd.gdImageCompare(im1, im2));
}

ZK_GD_ROW(bi_gdImageSquareToCircle) {
    ZK_GD_BEGIN(gdImageSquareToCircle);
    ZK_GD_IMAGE(im, 0);
    // libgd makes a new image of 2 x radius on each side, and its time goes with that image.
    int64_t side = 2 * static_cast<int64_t>(call.Int(1));
    if (side > INT_MAX || !GdRegionFits(*im, static_cast<int>(side), static_cast<int>(side))) {
        GdReport(program, result, "The circle is too large for the image");
        return;
    }
    if (!call.NewImageFits(side, side)) return;
    call.SetNewImage(gd.gdImageSquareToCircle(im, call.Int(1)));
}

ZK_GD_ROW(bi_gdImageSharpen) {
    ZK_GD_BEGIN(gdImageSharpen);
    ZK_GD_IMAGE(im, 0);
    gd.gdImageSharpen(im, call.Int(1));
}

ZK_GD_ROW(GdCrop) {
    ZK_GD_BEGIN(gdImageCrop);
    ZK_GD_IMAGE(im, 0);
    gdRect rectangle;
    GdReadRectangle(call.Parameter(1), &rectangle);
    if (!call.NewImageFits(rectangle.width, rectangle.height)) return;
    call.SetNewImage(gd.gdImageCrop(im, &rectangle));
}

ZK_GD_ROW(GdCropAuto) {
    ZK_GD_BEGIN(gdImageCropAuto);
    ZK_GD_IMAGE(im, 0);
    // The crop rows make an image no larger than the one they crop.
    call.SetNewImage(
        gd.gdImageCropAuto(im, static_cast<unsigned int>(GdCropMode(call.Parameter(1)))));
}

ZK_GD_ROW(GdCropThreshold) {
    ZK_GD_BEGIN(gdImageCropThreshold);
    ZK_GD_IMAGE(im, 0);
    call.SetNewImage(gd.gdImageCropThreshold(im, static_cast<unsigned int>(call.Int(1)),
                                             static_cast<float>(call.Real(2))));
}

ZK_GD_ROW(bi_gdImageStringFT) {
    GdCall call(program, parameters, result, cache);
    if (!call.BeginState() || !RequireFontconfig(call)) return;
    if (!GdBind(program, call.State(), &call.State()->gd.gdImageStringFT, "gdImageStringFT",
                result)) {
        return;
    }
    // An invalid image leaves its message but still asks libgd for the bounding box alone.
    gdImagePtr im = call.ImageQuietly(0);
    TextCopy fontlist(program, call.Parameter(3));
    TextCopy text(program, call.Parameter(8));
    if (fontlist.Get() == nullptr || text.Get() == nullptr) {
        GdReportNoMemory(program, result);
        return;
    }
    int y = call.Int(7), x = call.Int(6);
    double angle = call.Real(5), size = call.Real(4);
    if (!std::isfinite(angle)) {
        GdReport(program, result, "Invalid angle");
        return;
    }
    if (!TextFits(im, size, Characters(text.Get()))) {
        GdReport(program, result, "%s", kTextTooLarge);
        return;
    }
    int fg = call.Colour(2);
    int box[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    char* error =
        call.Gd().gdImageStringFT(im, box, fg, fontlist.Get(), size, angle, x, y, text.Get());
    if (error != nullptr) {
        zkVariable_SetValue(result, error, -1);
        return;
    }
    for (int i = 0; i < 8; i++) {
        zkVariable_SetValue_Integer(zkVariable_Array_Element(i + 1, call.Parameter(1), 1), box[i]);
    }
}

ZK_GD_ROW(bi_gdImageStringFTCircle) {
    GdCall call(program, parameters, result, cache);
    if (!call.BeginState() || !RequireFontconfig(call)) return;
    if (!GdBind(program, call.State(), &call.State()->gd.gdImageStringFTCircle,
                "gdImageStringFTCircle", result)) {
        return;
    }
    ZK_GD_IMAGE(im, 0);
    TextCopy font(program, call.Parameter(6));
    TextCopy top(program, call.Parameter(8));
    TextCopy bottom(program, call.Parameter(9));
    if (font.Get() == nullptr || top.Get() == nullptr || bottom.Get() == nullptr) {
        GdReportNoMemory(program, result);
        return;
    }
    double radius = call.Real(3), text_radius = call.Real(4), fill = call.Real(5);
    double points = call.Real(7);
    size_t characters = std::max(Characters(top.Get()), Characters(bottom.Get()));
    if (!CircleFits(*im, radius, text_radius, fill, points, characters) ||
        !TextFits(im, points, characters)) {
        GdReport(program, result, "%s", kTextTooLarge);
        return;
    }
    char* error = call.Gd().gdImageStringFTCircle(im, call.Int(1), call.Int(2), radius, text_radius,
                                                  fill, font.Get(), points, top.Get(), bottom.Get(),
                                                  call.Colour(10));
    if (error != nullptr) zkVariable_SetValue(result, error, -1);
}

ZK_GD_ROW(bi_gdLastError) {
    (void)parameters;
    (void)cache;
    if (program == nullptr) return;
    auto* text =
        static_cast<const char*>(zkProgram_Lookup_Persistent(program, kErrorKey, kErrorKeyLength));
    if (text != nullptr) zkVariable_SetValue(result, text, -1);
}

ZK_GD_ROW(bi_gdClearLastError) {
    (void)parameters;
    (void)result;
    (void)cache;
    if (program == nullptr) return;
    GdReport(program, nullptr, "%s", "");
}

ZK_GD_ROW(GdVersionString) {
    GdCall call(program, parameters, result, cache);
    if (!call.BeginState()) return;
    if (!GdBind(program, call.State(), &call.State()->gd.gdVersionString, "gdVersionString",
                nullptr)) {
        return;
    }
    zkVariable_SetValue(result, call.Gd().gdVersionString(), -1);
}
