/*
 * Fills a working image from a single FITS file or from the three files of a colour set, with or
 * without the pixels. Both public functions run the same path and differ in whether they pass a
 * place to note pixel sources. The reader delivers pixels into planeRed, so that plane also serves
 * as the staging area for the other channels. The validity flag is cleared at the start and set
 * again once the whole load has succeeded.
 */
#include "imagefiles/fitsloader.h"

#include <algorithm>
#include <array>
#include <filesystem>

#include "imagefiles/colourset.h"
#include "imagefiles/fitscard.h"
#include "imagefiles/fitsheaderscan.h"
#include "imagefiles/fitsreader.h"

namespace nj::imagefiles {

namespace {

// The error_code form does not throw on a file system error; the path then counts as missing.
bool exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

bool fail(imagefiles::WorkingImage& image, host::Prompts& prompts, int status) {
    // After a size mismatch planeRed may hold another channel's pixels, so it is emptied rather
    // than left to pass for an image.
    imagefiles::Plane().swap(image.planeRed);
    image.meta.imageValid = false;
    prompts.message(printfText(readErrorText, status));
    return false;
}

// Where the pixels of each channel are when only headers are read.
using Deferred = std::array<FitsPixelSource, 3>;

// Reads one member and keeps a copy of its plane in the given channel plane
// (or only its header, noting where its pixels are).
bool readChannel(imagefiles::WorkingImage& image, const std::string& path, int channelIndex,
                 host::Prompts& prompts, const host::Clocks& clocks, Deferred* deferred) {
    if (deferred) return readFitsHeader(image, path, prompts, clocks, (*deferred)[channelIndex]);
    if (!readFitsFile(image, path, prompts, clocks)) return false;
    // The reader has already put the pixels into planeRed, so red needs no copy.
    if (channelIndex == red) return true;
    imagefiles::Plane& channel = image.plane(channelIndex);
    // A channel plane of the right size is used again, as the reader does.
    const std::size_t n = image.planeRed.size();
    if (channel.size() != n && !imagefiles::reallocate(channel, n)) {
        return fail(image, prompts, fitsOutOfMemory);
    }
    std::copy(image.planeRed.begin(), image.planeRed.end(), channel.begin());
    return true;
}

bool loadColourSet(imagefiles::WorkingImage& image, const std::string& redPath,
                   host::Prompts& prompts, const host::Clocks& clocks, Deferred* deferred) {
    // Both results are dereferenced unchecked, so redPath has to be a name that colourSetRedPath
    // returned.
    const std::string greenPath = *colourSetMember(redPath, greenTag);
    const std::string bluePath = *colourSetMember(redPath, blueTag);
    // All three files are looked for before any is read, so a missing member leaves the planes and
    // the size as they were.
    if (!exists(redPath) || !exists(greenPath) || !exists(bluePath)) return false;

    // Each read replaces planeRed and the metadata. Red therefore comes last, so that its own
    // pixels and header values are the ones that remain.
    if (!readChannel(image, bluePath, blue, prompts, clocks, deferred)) return false;
    const int width = image.imageWidth;
    const int height = image.imageHeight;
    // Three planes of different sizes would make one image of nonsense.
    auto sameSize = [&] { return image.imageWidth == width && image.imageHeight == height; };
    if (!readChannel(image, greenPath, green, prompts, clocks, deferred)) return false;
    if (!sameSize()) return fail(image, prompts, fitsColourSizes);
    if (!readChannel(image, redPath, red, prompts, clocks, deferred)) return false;
    if (!sameSize()) return fail(image, prompts, fitsColourSizes);
    return true;
}

bool load(imagefiles::WorkingImage& image, const std::string& path, host::Prompts& prompts,
          const host::Clocks& clocks, Deferred* deferred) {
    image.meta.imageValid = false;
    bool loaded = false;
    if (!image.colourImages) {
        loaded = readChannel(image, path, red, prompts, clocks, deferred);
    } else if (const std::optional<std::string> redPath = colourSetRedPath(path)) {
        loaded = loadColourSet(image, *redPath, prompts, clocks, deferred);
    } else {
        prompts.message(printfText(notColourSetText, path.c_str()));
        // The switch to monochrome outlasts this call, so a caller must look at colourImages again
        // afterwards.
        image.colourImages = false;
        loaded = readChannel(image, path, red, prompts, clocks, deferred);
    }
    image.meta.imageValid = loaded;
    return loaded;
}

}  // namespace

bool loadFitsImage(imagefiles::WorkingImage& image, const std::string& path, host::Prompts& prompts,
                   const host::Clocks& clocks) {
    return load(image, path, prompts, clocks, nullptr);
}

// In monochrome work the green and blue entries of sources keep whatever the caller had in them.
bool loadFitsHeaders(imagefiles::WorkingImage& image, const std::string& path,
                     host::Prompts& prompts, const host::Clocks& clocks,
                     std::array<FitsPixelSource, 3>& sources) {
    return load(image, path, prompts, clocks, &sources);
}

}  // namespace nj::imagefiles
