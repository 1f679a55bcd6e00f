// What a drawing or copying call may cost: coordinates, regions, lines and thickness are cut
// to the part that can touch the image before libgd sees them, so that a call's time follows
// the image and not its arguments. Each function computes in 64 bits; none calls libgd.
#pragma once

#include <gd.h>

#include <cstdint>
#include <functional>

// Coordinates a script may pass as reals (the centre of a rotated copy) lie within this.
constexpr double kGdCoordinateLimit = 1 << 30;
// Loop passes any region call may take beyond those its images justify.
constexpr int64_t kGdWorkAllowance = 1 << 24;

// A copy region of w x h pixels from (srcX, srcY) to (dstX, dstY), cut to the destination
// image: libgd draws nothing outside it, and reads a source pixel only for a pixel it draws.
// False when nothing of the region lands on the destination.
struct GdCopyRegion {
    int dst_x, dst_y, src_x, src_y, width, height;
};
bool GdClipCopy(const gdImage& dst, GdCopyRegion* region);

// Whether a region of width x height pixels may be scaled from or into an image: no more than
// four times the image's pixels plus kGdWorkAllowance.
bool GdRegionFits(const gdImage& image, int width, int height);

// How a rotated copy may go on: draw it, draw nothing (the region lands outside the
// destination), or refuse it.
enum class GdRotation { kDraw, kNothing, kOutOfRange, kTooLarge };
GdRotation GdCheckRotation(const gdImage& dst, const gdImage& src, double dst_x, double dst_y,
                           int width, int height);

// Whether an ellipse of w x h may be drawn: libgd's outline costs in proportion to w + h, a
// filled one to w x h, neither cut to the image. Allowed: an outline up to 4 x (width + height)
// + kGdWorkAllowance, a filled one up to 4 x the image's pixels + kGdWorkAllowance.
bool GdEllipseFits(const gdImage& image, int width, int height, bool filled);
// Whether an ellipse of w x h around (cx, cy) can touch the image. libgd adds the half sizes to
// the centre in int, which overflows for a centre far outside; such an ellipse is not drawn.
bool GdEllipseTouches(const gdImage& image, int cx, int cy, int width, int height);

// A rectangle's outline `thick` pixels wide as libgd draws it: four filled bands, cut to the
// image; `count` bands of {x1, y1, x2, y2} with x1 <= x2 and y1 <= y2.
struct GdBand {
    int x1, y1, x2, y2;
};
int GdThickRectangle(const gdImage& image, int64_t x1, int64_t y1, int64_t x2, int64_t y2,
                     int64_t thick, GdBand bands[4]);

// libgd's dashed line, stepped as libgd steps it: Bresenham from the end with the smaller major
// coordinate, four steps on and four off, each step a stroke across the line as wide as libgd
// makes it for the image's thickness. Only the steps whose stroke can touch the image are
// visited (the dash counter still counts those before them), and each stroke is cut to the
// image; `set(x, y)` is called for each pixel libgd would set there. The work is at most the
// image's pixels plus its width and height, whatever the line and the thickness.
void GdDashedLine(const gdImage& image, int x1, int y1, int x2, int y2,
                  const std::function<void(int, int)>& set);

// The widest line that can make a difference on the image: a wider one covers it all.
int GdThicknessLimit(const gdImage& image);

// While it lives, the image's thickness is at most GdThicknessLimit: libgd draws a thick line
// as a stroke of the thickness at every step, not cut to the image.
class GdThicknessCap {
   public:
    explicit GdThicknessCap(gdImage* image) : image_(image), thick_(image->thick) {
        int limit = GdThicknessLimit(*image);
        if (thick_ > limit) image->thick = limit;
    }
    ~GdThicknessCap() { image_->thick = thick_; }
    GdThicknessCap(const GdThicknessCap&) = delete;
    GdThicknessCap& operator=(const GdThicknessCap&) = delete;

   private:
    gdImage* image_;
    int thick_;
};
