/*
 * Sizes, allocates and unloads the enlarged planes that collect the frames of a drifting image.
 * allocateDriftPlanes has to succeed before frames can be added at a drift offset; driftToImage
 * then copies the image-sized top left part into the normal planes and frees the drift planes. The
 * size stored in the image also serves as row length and bounds while frames are added. A failed
 * allocation leaves no drift planes behind.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "capture/imageops.h"

namespace nj::capture {

namespace {

// Indexed by channel, so the order must stay red, green, blue.
constexpr AllocFailure driftFailures[3] = {AllocFailure::driftRed, AllocFailure::driftGreen,
                                           AllocFailure::driftBlue};

// How far the frames of one image travel along one axis, in whole pixels.
std::optional<int> travel(double rate, int framesPerImage, double framesPerMinute) {
    // At 30 pixels per minute, 10 frames and 60 frames per minute the travel is 5 pixels. The sign
    // is dropped here and matters later for the origin.
    const double pixels = std::fabs(rate) * std::max(framesPerImage, 0) / framesPerMinute;
    // Casting a NaN, an infinity or a value beyond int would be undefined, so these are refused
    // first.
    if (!std::isfinite(pixels) || pixels >= std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(pixels);
}

void freeDriftPlanes(imagefiles::WorkingImage& image) {
    for (int c = imagefiles::red; c <= imagefiles::blue; ++c)
        imagefiles::Plane().swap(image.driftPlane(c));
}

}  // namespace

AllocFailure allocateDriftPlanes(imagefiles::WorkingImage& image, const DriftSettings& drift,
                                 int framesPerImage) {
    freeDriftPlanes(image);
    // A zero or negative frame rate would make the travel infinite or
    // meaningless; no drift image can be that large.
    if (!(drift.framesPerMinute > 0) || image.imageWidth <= 0 || image.imageHeight <= 0) {
        return AllocFailure::driftRed;
    }
    const auto travelX = travel(drift.rateX, framesPerImage, drift.framesPerMinute);
    const auto travelY = travel(drift.rateY, framesPerImage, drift.framesPerMinute);
    constexpr int intMax = std::numeric_limits<int>::max();
    // Comparing against intMax minus the size keeps the test itself, and the additions below, from
    // overflowing.
    if (!travelX || !travelY || *travelX > intMax - image.imageWidth ||
        *travelY > intMax - image.imageHeight) {
        return AllocFailure::driftRed;
    }
    image.driftWidth = image.imageWidth + *travelX;
    image.driftHeight = image.imageHeight + *travelY;
    // A positive rate starts at 0, a negative one at the far end: a travel of 5 with rateX below 0
    // gives origin 5.
    image.driftOriginX = drift.rateX > 0 ? 0 : *travelX;
    image.driftOriginY = drift.rateY > 0 ? 0 : *travelY;

    const std::size_t n =
        static_cast<std::size_t>(image.driftWidth) * static_cast<std::size_t>(image.driftHeight);
    for (int c = 0; c < image.channelCount(); ++c) {
        if (!imagefiles::reallocate(image.driftPlane(c), n)) {
            // Releases the channels that were already allocated before this one failed.
            freeDriftPlanes(image);
            return driftFailures[c];
        }
    }
    return AllocFailure::none;
}

void driftToImage(imagefiles::WorkingImage& image) {
    const std::size_t width = static_cast<std::size_t>(std::max(image.imageWidth, 0));
    const std::size_t height = static_cast<std::size_t>(std::max(image.imageHeight, 0));
    const std::size_t stride = static_cast<std::size_t>(std::max(image.driftWidth, 0));
    for (int c = 0; c < image.channelCount(); ++c) {
        const imagefiles::Plane& drift = image.driftPlane(c);
        imagefiles::Plane& plane = image.plane(c);
        // A channel that was not collected, or whose target is too small, keeps its present image
        // values.
        if (drift.empty() || plane.size() < width * height) continue;
        for (std::size_t y = 0; y < height; ++y) {
            const std::size_t start = y * stride;
            // Limits the copy to what the drift plane holds; the rest of the row is filled with
            // zeros.
            const std::size_t inside =
                start < drift.size() ? std::min(width, drift.size() - start) : 0;
            std::int32_t* row = plane.data() + y * width;
            if (inside > 0) std::copy_n(drift.data() + start, inside, row);
            std::fill(row + inside, row + width, 0);
        }
    }
    freeDriftPlanes(image);
}

}  // namespace nj::capture
