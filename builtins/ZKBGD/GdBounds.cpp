#include "builtins/ZKBGD/GdBounds.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

int64_t Pixels(const gdImage& image) { return static_cast<int64_t>(image.sx) * image.sy; }

// A coordinate of a band moved to at most one pixel outside the image: libgd's filled
// rectangle cuts it there anyway.
int Clamp(int64_t value, int size) {
    return static_cast<int>(std::clamp<int64_t>(value, -1, size));
}

}  // namespace

bool GdClipCopy(const gdImage& dst, GdCopyRegion* region) {
    int64_t dst_x = region->dst_x, dst_y = region->dst_y;
    int64_t src_x = region->src_x, src_y = region->src_y;
    int64_t width = region->width, height = region->height;
    if (dst_x < 0) {
        src_x -= dst_x;
        width += dst_x;
        dst_x = 0;
    }
    if (dst_y < 0) {
        src_y -= dst_y;
        height += dst_y;
        dst_y = 0;
    }
    width = std::min<int64_t>(width, dst.sx - dst_x);
    height = std::min<int64_t>(height, dst.sy - dst_y);
    if (width <= 0 || height <= 0) return false;
    // A source run that leaves the range of int lies wholly outside the source image, where
    // every pixel reads alike: any other run outside it reads the same.
    if (src_x > INT_MAX - width) src_x = INT_MAX / 2;
    if (src_x < INT_MIN / 2) src_x = INT_MIN / 2;
    if (src_y > INT_MAX - height) src_y = INT_MAX / 2;
    if (src_y < INT_MIN / 2) src_y = INT_MIN / 2;
    *region = {static_cast<int>(dst_x), static_cast<int>(dst_y), static_cast<int>(src_x),
               static_cast<int>(src_y), static_cast<int>(width), static_cast<int>(height)};
    return true;
}

bool GdRegionFits(const gdImage& image, int width, int height) {
    int64_t area = std::abs(static_cast<int64_t>(width)) * std::abs(static_cast<int64_t>(height));
    return area <= 4 * Pixels(image) + kGdWorkAllowance;
}

bool GdEllipseFits(const gdImage& image, int width, int height, bool filled) {
    int64_t w = std::abs(static_cast<int64_t>(width)), h = std::abs(static_cast<int64_t>(height));
    if (filled) return GdRegionFits(image, width, height);
    return std::max(w, h) <= 4 * (static_cast<int64_t>(image.sx) + image.sy) + kGdWorkAllowance;
}

bool GdEllipseTouches(const gdImage& image, int cx, int cy, int width, int height) {
    int64_t half_w = std::abs(static_cast<int64_t>(width)) / 2 + 1;
    int64_t half_h = std::abs(static_cast<int64_t>(height)) / 2 + 1;
    return cx + half_w >= 0 && cx - half_w < image.sx && cy + half_h >= 0 && cy - half_h < image.sy;
}

GdRotation GdCheckRotation(const gdImage& dst, const gdImage& src, double dst_x, double dst_y,
                           int width, int height) {
    if (!std::isfinite(dst_x) || !std::isfinite(dst_y) || std::fabs(dst_x) > kGdCoordinateLimit ||
        std::fabs(dst_y) > kGdCoordinateLimit) {
        return GdRotation::kOutOfRange;
    }
    if (width <= 0 || height <= 0) return GdRotation::kNothing;
    // libgd squares the sizes in int.
    int64_t square = static_cast<int64_t>(width) * width + static_cast<int64_t>(height) * height;
    if (square > INT_MAX) return GdRotation::kTooLarge;
    // libgd visits every pixel of the square of side 2 * radius around the centre.
    double radius = std::sqrt(static_cast<double>(square));
    if (dst_x + radius < -1 || dst_x - radius > dst.sx + 1 || dst_y + radius < -1 ||
        dst_y - radius > dst.sy + 1) {
        return GdRotation::kNothing;
    }
    double side = 2 * radius + 2;
    double allowed = 4.0 * static_cast<double>(Pixels(dst) + Pixels(src)) + kGdWorkAllowance;
    return side * side > allowed ? GdRotation::kTooLarge : GdRotation::kDraw;
}

int GdThickRectangle(const gdImage& image, int64_t x1, int64_t y1, int64_t x2, int64_t y2,
                     int64_t thick, GdBand bands[4]) {
    if (y2 < y1) std::swap(y1, y2);
    if (x2 < x1) std::swap(x1, x2);
    int64_t half = thick >> 1;
    int64_t left = x1 - half, top = y1 - half, right = x2 + half, bottom = y2 + half;
    struct {
        int64_t x1, y1, x2, y2;
    } wanted[4] = {
        {left, top, right, top + thick - 1},
        {left, bottom - thick + 1, right, bottom},
        {left, top + thick, left + thick, bottom - thick},
        {right - thick, top + thick, right, bottom - thick},
    };
    int count = 0;
    for (const auto& band : wanted) {
        if (band.y1 > band.y2 || band.x2 < 0 || band.y2 < 0 || band.x1 >= image.sx ||
            band.y1 >= image.sy) {
            continue;
        }
        bands[count++] = {Clamp(band.x1, image.sx), Clamp(band.y1, image.sy),
                          Clamp(band.x2, image.sx), Clamp(band.y2, image.sy)};
    }
    return count;
}

void GdDashedLine(const gdImage& image, int x1, int y1, int x2, int y2,
                  const std::function<void(int, int)>& set) {
    int64_t dx = std::abs(static_cast<int64_t>(x2) - x1);
    int64_t dy = std::abs(static_cast<int64_t>(y2) - y1);
    // Walked along the major axis `a`, the minor `b` following; strokes run along `b`.
    bool x_major = dy <= dx;
    int64_t a1 = x_major ? x1 : y1, b1 = x_major ? y1 : x1;
    int64_t a2 = x_major ? x2 : y2, b2 = x_major ? y2 : x2;
    int64_t major = x_major ? dx : dy, minor = x_major ? dy : dx;
    int64_t major_size = x_major ? image.sx : image.sy, minor_size = x_major ? image.sy : image.sx;
    double sine = std::sin(std::atan2(static_cast<double>(dy), static_cast<double>(dx)));
    double width = sine != 0 ? image.thick / sine : 1;
    // libgd keeps the width in an int; on x86-64 a width beyond its range becomes INT_MIN, and
    // no stroke is drawn.
    int64_t wid = width >= -2147483648.0 && width < 2147483648.0 ? static_cast<int64_t>(width)
                                                                 : int64_t{INT_MIN};
    int64_t a = a1, b = b1, flag = 1;
    if (a1 > a2) {
        a = a2;
        b = b2;
        flag = -1;
    }
    int64_t direction = (b2 - b1) * flag > 0 ? 1 : -1;
    int64_t first = std::max<int64_t>(0, -a), last = std::min<int64_t>(major, major_size - 1 - a);
    for (int64_t i = first; i <= last; i++) {
        // The dash counter turns on and off every fourth step, the first step counting one.
        if ((i + 1) / 4 % 2 != 0) continue;
        // Bresenham has moved the minor coordinate round((i * minor) / major) times, halves
        // rounding down; in 128 bits, as the products leave 64.
        __int128 moves = major == 0 ? 0
                                    : (static_cast<__int128>(2 * minor) * i + major) /
                                          (static_cast<__int128>(2) * major);
        int64_t centre = b + direction * static_cast<int64_t>(moves);
        int64_t from = std::max<int64_t>(centre - wid / 2, 0);
        int64_t to = std::min<int64_t>(centre - wid / 2 + wid, minor_size);
        for (int64_t w = from; w < to; w++) {
            int along = static_cast<int>(a + i), across = static_cast<int>(w);
            if (x_major) {
                set(along, across);
            } else {
                set(across, along);
            }
        }
    }
}

int GdThicknessLimit(const gdImage& image) { return 2 * (image.sx + image.sy) + 4; }
