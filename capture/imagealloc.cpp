/*
 * Sizes and releases the buffers of a working image and turns a failed allocation into the text
 * shown for it. Both allocators check the image size first, then walk the planes from red to blue,
 * resizing those within the channel count and releasing the others, and stop at the first failure
 * with a code that allocFailureMessage translates. Nothing is rolled back: after a failure, planes
 * handled earlier have their new size and later buffers are untouched, so the buffers match the
 * image size only when none is returned.
 */
#include <algorithm>
#include <limits>

#include "capture/imageops.h"

namespace nj::capture {

std::string allocFailureMessage(AllocFailure failure) {
    switch (failure) {
        case AllocFailure::none:
            return {};
        case AllocFailure::planeRed:
        case AllocFailure::frameBuffers:
            return "You have insufficient memory available for the image size (99)";
        case AllocFailure::planeGreen:
            return "You have insufficient memory available for the green image size (1)";
        case AllocFailure::planeBlue:
            return "You have insufficient memory available for the blue image size (1)";
        case AllocFailure::stackRed:
            return "You have insufficient memory available for the summed image size (1)";
        case AllocFailure::stackGreen:
            return "You have insufficient memory available for the summed green image size (1)";
        case AllocFailure::stackBlue:
            return "You have insufficient memory available for the summed blue image size (1)";
        case AllocFailure::driftRed:
            return "Insufficient memory to store such a large drift image";
        case AllocFailure::driftGreen:
            return "Insufficient memory to store such a large green drift image";
        case AllocFailure::driftBlue:
            return "Insufficient memory to store such a large blue drift image";
    }
    // Reached only by a value outside the enumerators, such as one made by a cast.
    return {};
}

namespace {

// Indexed by the channel number, so the order must follow imagefiles::red to imagefiles::blue; the
// same holds for stackFailures.
constexpr AllocFailure planeFailures[3] = {AllocFailure::planeRed, AllocFailure::planeGreen,
                                           AllocFailure::planeBlue};
constexpr AllocFailure stackFailures[3] = {AllocFailure::stackRed, AllocFailure::stackGreen,
                                           AllocFailure::stackBlue};

// Bounds the pixel count so that four bytes per pixel cannot wrap around: with a 32-bit size_t the
// limit is 1073741823 pixels.
bool validSize(const imagefiles::WorkingImage& image) {
    return image.imageWidth > 0 && image.imageHeight > 0 &&
           image.pixelCount() <= std::numeric_limits<std::size_t>::max() / 4;
}

}  // namespace

AllocFailure allocateImage(imagefiles::WorkingImage& image, bool withSecondFrame) {
    // A zero or negative side also ends here, so the user sees the red plane's memory message for
    // it.
    if (!validSize(image)) return AllocFailure::planeRed;
    const std::size_t n = image.pixelCount();
    for (int c = imagefiles::red; c <= imagefiles::blue; ++c) {
        if (c < image.channelCount()) {
            if (!imagefiles::reallocate(image.plane(c), n)) return planeFailures[c];
        } else {
            imagefiles::Plane().swap(
                image.plane(c));  // a monochrome image has no stale colour planes
        }
    }
    // For example, 640 by 480 gives 307200 pixels and 1228800 bytes.
    const std::size_t frameBytes = n * 4;
    if (!imagefiles::reallocate(image.frameBuffer, frameBytes) ||
        !imagefiles::reallocate(image.scratchBuffer, frameBytes)) {
        return AllocFailure::frameBuffers;
    }
    if (withSecondFrame) {
        if (!imagefiles::reallocate(image.secondFrameBuffer, frameBytes))
            return AllocFailure::frameBuffers;
    } else {
        // Swapping with an empty temporary gives the memory back, whereas clear() may keep the
        // capacity.
        imagefiles::ByteBuffer().swap(image.secondFrameBuffer);
    }
    return AllocFailure::none;
}

AllocFailure allocateStackPlanes(imagefiles::WorkingImage& image) {
    if (!validSize(image)) return AllocFailure::stackRed;
    for (int c = imagefiles::red; c <= imagefiles::blue; ++c) {
        if (c < image.channelCount()) {
            if (!imagefiles::reallocate(image.stackPlane(c), image.pixelCount()))
                return stackFailures[c];
        } else {
            imagefiles::Plane().swap(image.stackPlane(c));
        }
    }
    return AllocFailure::none;
}

// Works on the planes at their present length, so a released plane is simply skipped; stack planes
// and frame buffers keep their contents.
void clearImage(imagefiles::WorkingImage& image, bool driftMode) {
    for (int c = imagefiles::red; c <= imagefiles::blue; ++c) {
        imagefiles::Plane& plane = driftMode ? image.driftPlane(c) : image.plane(c);
        std::fill(plane.begin(), plane.end(), 0);
    }
}

}  // namespace nj::capture
