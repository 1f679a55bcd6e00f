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

// Liang-Barsky: narrows [*low, *high] of the line's parameter to where p * t <= q holds.
bool Narrow(double p, double q, double* low, double* high) {
    if (p == 0) return q >= 0;
    double t = q / p;
    if (p < 0) {
        if (t > *high) return false;
        *low = std::max(*low, t);
    } else {
        if (t < *low) return false;
        *high = std::min(*high, t);
    }
    return true;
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

bool GdClipLongLine(const gdImage& image, int margin, int* x1, int* y1, int* x2, int* y2) {
    int64_t dx = static_cast<int64_t>(*x2) - *x1, dy = static_cast<int64_t>(*y2) - *y1;
    if (std::max(std::abs(dx), std::abs(dy)) <= kGdLongLine) return true;
    double low = 0, high = 1;
    double left = -margin, top = -margin;
    double right = static_cast<double>(image.sx) - 1 + margin;
    double bottom = static_cast<double>(image.sy) - 1 + margin;
    if (!Narrow(-static_cast<double>(dx), *x1 - left, &low, &high) ||
        !Narrow(static_cast<double>(dx), right - *x1, &low, &high) ||
        !Narrow(-static_cast<double>(dy), *y1 - top, &low, &high) ||
        !Narrow(static_cast<double>(dy), bottom - *y1, &low, &high) || low > high) {
        return false;
    }
    double from_x = *x1 + low * dx, from_y = *y1 + low * dy;
    double to_x = *x1 + high * dx, to_y = *y1 + high * dy;
    *x1 = static_cast<int>(std::lround(from_x));
    *y1 = static_cast<int>(std::lround(from_y));
    *x2 = static_cast<int>(std::lround(to_x));
    *y2 = static_cast<int>(std::lround(to_y));
    return true;
}

int GdThicknessLimit(const gdImage& image) { return 2 * (image.sx + image.sy) + 4; }
