/*
 * Writes the image, or its drift planes, as 32-bit FITS: one file, or three for a colour set.
 * saveFitsImage builds the header data once, picks each plane and hands it to writeFits32. When
 * the image may change during the save, fitsSaveCopy takes the needed parts first and
 * saveFitsImage then runs on that copy with the same options.
 */
#include "imagefiles/fitswriter.h"

#include <cerrno>

#include "imagefiles/colourset.h"

namespace nj::imagefiles {

FitsWriteResult writeFits32(const std::int32_t* plane, int width, int height,
                            const std::string& path, const FitsHeaderInfo& info,
                            host::Prompts& prompts, int* errorNumber) {
    return writeFitsFile(path, fits32Header(width, height, info), plane, width, height, 4, prompts,
                         errorNumber);
}

// The size stored here is that of the image even when driftEnabled is set; the drift size is
// passed on separately, as the width and height given to writeFits32.
FitsHeaderInfo fitsHeaderInfo(const imagefiles::WorkingImage& image,
                              const FitsSaveOptions& options) {
    FitsHeaderInfo info;
    info.meta = image.meta;
    info.framesPerImage = options.framesPerImage;
    info.imageWidth = image.imageWidth;
    info.imageHeight = image.imageHeight;
    info.writeTwainTimes = options.writeTwainTimes;
    return info;
}

imagefiles::WorkingImage fitsSaveCopy(const imagefiles::WorkingImage& image,
                                      const FitsSaveOptions& options) {
    imagefiles::WorkingImage copy;
    copy.imageWidth = image.imageWidth;
    copy.imageHeight = image.imageHeight;
    copy.colourImages = image.colourImages;
    copy.driftWidth = image.driftWidth;
    copy.driftHeight = image.driftHeight;
    copy.meta = image.meta;
    // Only the set chosen by driftEnabled is copied and the other stays empty, so saving the copy
    // with the opposite setting would find planes that are too short.
    for (int channel = 0; channel < image.channelCount(); ++channel) {
        if (options.driftEnabled)
            copy.driftPlane(channel) = image.driftPlane(channel);
        else
            copy.plane(channel) = image.plane(channel);
    }
    return copy;
}

bool saveFitsImage(const imagefiles::WorkingImage& image, const std::string& path,
                   const FitsSaveOptions& options, host::Prompts& prompts,
                   FitsSaveFailure* failure) {
    // Written doubles as the mark for no failure so far, which save relies on to keep the first
    // one.
    if (failure) *failure = {};
    const FitsHeaderInfo info = fitsHeaderInfo(image, options);
    const int width = options.driftEnabled ? image.driftWidth : image.imageWidth;
    const int height = options.driftEnabled ? image.driftHeight : image.imageHeight;
    // The product is taken in std::size_t because it could overflow an int, and only for positive
    // sizes because a negative one would convert to a huge count.
    const std::size_t pixels =
        width > 0 && height > 0 ? static_cast<std::size_t>(width) * static_cast<std::size_t>(height)
                                : 0;
    auto planeOf = [&](int channel) -> const imagefiles::Plane& {
        if (!options.driftEnabled) return image.plane(channel);
        return channel == imagefiles::red     ? image.driftRed
               : channel == imagefiles::green ? image.driftGreen
                                              : image.driftBlue;
    };
    auto save = [&](int channel, const std::string& name) {
        const imagefiles::Plane& plane = planeOf(channel);
        // This stays the outcome for a plane with too few elements, which is not handed to
        // writeFits32.
        FitsSaveFailure why{FitsWriteResult::NotCreated, EINVAL};
        if (plane.size() >= pixels)
            why.result =
                writeFits32(plane.data(), width, height, name, info, prompts, &why.errorNumber);
        if (why.result == FitsWriteResult::Written) return true;
        if (failure && failure->result == FitsWriteResult::Written) *failure = why;
        return false;
    };
    if (!image.colourImages) return save(imagefiles::red, path);
    bool allWritten = save(imagefiles::red, colourSetName(path, redTag));
    // save stands to the left of && so that it runs even after an earlier failure. If red fails,
    // green and blue are still tried, the result is false and failure keeps the reason for red.
    allWritten = save(imagefiles::green, colourSetName(path, greenTag)) && allWritten;
    allWritten = save(imagefiles::blue, colourSetName(path, blueTag)) && allWritten;
    return allWritten;
}

}  // namespace nj::imagefiles
