/*
 * Fills the working image from disk, with either a single file or the blue, green and red files of
 * a set. readFitsFile puts the pixels of whichever file it reads in planeRed, so blue and green
 * are copied on to their own planes, and red is read last to stay where it lands. loadFitsImage
 * picks the route and sets imageValid from the outcome.
 */
#include "imagefiles/fitsloader.h"

#include <algorithm>
#include <filesystem>

#include "imagefiles/colourset.h"
#include "imagefiles/fitscard.h"
#include "imagefiles/fitsheaderscan.h"
#include "imagefiles/fitsreader.h"

namespace nj::imagefiles {

namespace {

bool exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

bool fail(imagefiles::WorkingImage& image, host::Prompts& prompts, int status) {
    // Swapping with an empty temporary gives the old pixels' memory back, which clear() need not
    // do.
    imagefiles::Plane().swap(image.planeRed);
    image.meta.imageValid = false;
    prompts.message(printfText(readErrorText, status));
    return false;
}

// Reads one member and keeps a copy of its plane in the given channel plane.
bool readChannel(imagefiles::WorkingImage& image, const std::string& path,
                 imagefiles::Plane& channel, host::Prompts& prompts, const host::Clocks& clocks) {
    if (!readFitsFile(image, path, prompts, clocks)) return false;
    // A channel plane of the right size is used again, as the reader does.
    const std::size_t n = image.planeRed.size();
    if (channel.size() != n && !imagefiles::reallocate(channel, n)) {
        return fail(image, prompts, fitsOutOfMemory);
    }
    std::copy(image.planeRed.begin(), image.planeRed.end(), channel.begin());
    return true;
}

bool loadColourSet(imagefiles::WorkingImage& image, const std::string& redPath,
                   host::Prompts& prompts, const host::Clocks& clocks) {
    // redPath must be a name for which colourSetMember has a result, because both optionals are
    // dereferenced without a test.
    const std::string greenPath = *colourSetMember(redPath, greenTag);
    const std::string bluePath = *colourSetMember(redPath, blueTag);
    // An incomplete set ends here without a message, before any plane is touched.
    if (!exists(redPath) || !exists(greenPath) || !exists(bluePath)) return false;

    if (!readChannel(image, bluePath, image.planeBlue, prompts, clocks)) return false;
    // Blue sets the size for the whole set: if it is 1024 x 1024 and green is 1024 x 512, the load
    // ends with status 12.
    const int width = image.imageWidth;
    const int height = image.imageHeight;
    // Three planes of different sizes would make one image of nonsense.
    auto sameSize = [&] { return image.imageWidth == width && image.imageHeight == height; };
    if (!readChannel(image, greenPath, image.planeGreen, prompts, clocks)) return false;
    if (!sameSize()) return fail(image, prompts, fitsColourSizes);
    if (!readFitsFile(image, redPath, prompts, clocks)) return false;
    if (!sameSize()) return fail(image, prompts, fitsColourSizes);
    return true;
}

}  // namespace

bool loadFitsImage(imagefiles::WorkingImage& image, const std::string& path, host::Prompts& prompts,
                   const host::Clocks& clocks) {
    image.meta.imageValid = false;
    bool loaded = false;
    if (!image.colourImages) {
        loaded = readFitsFile(image, path, prompts, clocks);
    } else if (const std::optional<std::string> redPath = colourSetRedPath(path)) {
        loaded = loadColourSet(image, *redPath, prompts, clocks);
    } else {
        prompts.message(printfText(notColourSetText, path.c_str()));
        // The mode stays off after this call, so later loads read single files until something
        // turns it on again.
        image.colourImages = false;
        loaded = readFitsFile(image, path, prompts, clocks);
    }
    image.meta.imageValid = loaded;
    return loaded;
}

}  // namespace nj::imagefiles
