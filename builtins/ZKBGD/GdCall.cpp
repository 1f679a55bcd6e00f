/*
 * Defines the GdCall helpers that turn a new image, a size check or a missing truecolor build into
 * the row's result, and the catch-all that turns a row's exception into a reported failure.
 */
#include "builtins/ZKBGD/GdCall.h"

#include <new>

#include "builtins/ZKBGD/GdImageSize.h"

void GdCall::SetNewImage(gdImagePtr image) const {
    if (image == nullptr) {
        SetInt(0);
        return;
    }
    // Without a handle no script could ever reach the image, so it is destroyed before the
    // out-of-memory report.
    if (!GdIssueHandle(program_, &state_->images, image, result_)) {
        // No room for a handle: the image would be lost, so it goes now.
        if (GdBind(program_, state_, &state_->gd.gdImageDestroy, "gdImageDestroy", nullptr)) {
            state_->gd.gdImageDestroy(image);
        }
        GdReportNoMemory(program_, result_);
    }
}

bool GdCall::NewImageFits(int64_t width, int64_t height) const {
    if (width <= 0 || height <= 0) return true;
    // Both factors are positive ints, so the product fits in 64 bits: 10000 x 10000 gives
    // 100000000 pixels, over the limit quoted in GdCall.h.
    return SizeFits(static_cast<uint64_t>(width) * static_cast<uint64_t>(height),
                    static_cast<uint64_t>(height));
}

bool GdCall::SizeFits(uint64_t pixels, uint64_t rows) const {
    if (pixels > kGdPixelLimit) {
        GdReport(program_, result_, "The image has more than %llu pixels",
                 static_cast<unsigned long long>(kGdPixelLimit));
        return false;
    }
    if (rows > kGdRowLimit) {
        GdReport(program_, result_, "The image has more than %llu rows",
                 static_cast<unsigned long long>(kGdRowLimit));
        return false;
    }
    return true;
}

bool GdCall::RequireTrueColor() const {
    if (state_->truecolor) return true;
    GdReport(program_, result_, "The installed version of GD does not support true color images");
    return false;
}

void GdReportException(zkProgram program, zkVariable result) noexcept {
    if (program == nullptr) return;
    try {
        try {
            // Rethrowing the exception in flight is how it gets sorted by type, so this must run
            // only inside a catch handler, as GdGuard does.
            throw;
        } catch (const std::bad_alloc&) {
            GdReportNoMemory(program, result);
        } catch (...) {
            GdReport(program, result, "Unexpected failure in the image library");
        }
    } catch (...) {
        // Reporting failed too: the program keeps its last text.
    }
}
