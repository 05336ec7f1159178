/*
 * Copies the image's planes, brings the copies down to at most 32767 and writes each plane as its
 * own FITS file. The interactive entry point asks how to treat overbright pixels and then where to
 * save, while the script one saturates without asking. Both end in write(), which expects planes
 * already in range, because the file writer keeps just the low 16 bits of a value.
 */
#include "imagefiles/fits16.h"

#include <algorithm>
#include <cmath>

#include "imagefiles/colourset.h"
#include "imagefiles/fitsfilewrite.h"
#include "imagefiles/fitsheadercards.h"

namespace nj::imagefiles {

namespace {

constexpr std::int32_t largest16 = 32767;

using Planes = std::vector<imagefiles::Plane>;

Planes copyPlanes(const imagefiles::WorkingImage& image) {
    Planes planes;
    for (int c = 0; c < image.channelCount(); ++c) planes.push_back(image.plane(c));
    return planes;
}

// The search starts at 0, so planes that are empty or hold no positive value give 0 and never
// trigger the range dialog.
std::int32_t brightest(const Planes& planes) {
    std::int32_t m = 0;
    for (const imagefiles::Plane& plane : planes) {
        for (std::int32_t v : plane) m = std::max(m, v);
    }
    return m;
}

void saturate(Planes& planes) {
    for (imagefiles::Plane& plane : planes) {
        for (std::int32_t& v : plane) v = std::min(v, largest16);
    }
}

// Truncates toward zero; a factor the user typed must not make the
// conversion undefined, so the result is held inside the 32-bit range.
std::int32_t scaled(std::int32_t v, double factor) {
    // With a factor of 0.5, 3 becomes 1 and -3 becomes -1.
    const double x = std::trunc(v * factor);
    // NaN is the one value that differs from itself; it would pass both range tests below and
    // reach the cast.
    if (!(x == x)) return 0;
    if (x >= 2147483647.0) return 2147483647;
    if (x <= -2147483648.0) return -2147483647 - 1;
    return static_cast<std::int32_t>(x);
}

void scale(Planes& planes, double factor) {
    for (imagefiles::Plane& plane : planes) {
        for (std::int32_t& v : plane) v = scaled(v, factor);
    }
}

Fits16SaveResult write(const imagefiles::WorkingImage& image, const Planes& planes,
                       const std::string& path, host::Prompts& prompts) {
    Fits16SaveResult result;
    const std::size_t slash = path.rfind('/');
    result.fileName = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string header = fits16Header(image.imageWidth, image.imageHeight, image.meta);
    auto one = [&](const imagefiles::Plane& plane, const std::string& name) {
        // The writer gets a bare pointer and cannot tell the plane's length, so a short plane is
        // skipped here; its missing path then makes saved false.
        if (plane.size() < image.pixelCount()) return;
        if (writeFitsFile(name, header, plane.data(), image.imageWidth, image.imageHeight, 2,
                          prompts) == FitsWriteResult::Written) {
            result.paths.push_back(name);
        }
    };
    // A single plane keeps the chosen name. The other branch indexes three planes, so a colour
    // image needs at least three channels.
    if (planes.size() == 1) {
        one(planes[0], path);
    } else {
        one(planes[0], colourSetName(path, redTag));
        one(planes[1], colourSetName(path, greenTag));
        one(planes[2], colourSetName(path, blueTag));
    }
    // If one file of a colour set fails, saved is false although paths still lists the files that
    // were written.
    result.saved = result.paths.size() == planes.size();
    return result;
}

}  // namespace

Fits16SaveResult saveFits16(const imagefiles::WorkingImage& image,
                            const std::string& imageDirectory, host::Prompts& prompts) {
    Planes planes = copyPlanes(image);
    // The maximum is measured again after each round because a typed factor may be too large. A
    // brightest pixel of 65534 presets 0.5 and ends at 32767; typing 0.75 instead leaves 49150,
    // and the dialog returns with a new preset. Each round works on the already scaled copies, and
    // saturating ends the loop at once.
    for (std::int32_t m = brightest(planes); m > largest16; m = brightest(planes)) {
        SaturateOrScaleDialog dialog;
        dialog.scaleFactor = static_cast<double>(largest16) / m;
        if (!prompts.runDialog(dialog)) return {};
        if (dialog.scaleSelected) {
            scale(planes, dialog.scaleFactor);
        } else {
            saturate(planes);
        }
    }
    host::FileDialogRequest request;
    request.title = "Save image to 16-bits FITS file";
    request.defaultExtension = "fit";
    request.initialName = "*.fit";
    request.filter = "Fits Files (*.fit)|*.fit||";
    request.startDirectory = imageDirectory;
    request.promptOverwrite = true;
    const std::optional<std::string> path = prompts.saveFileDialog(request);
    if (!path) return {};
    return write(image, planes, *path, prompts);
}

Fits16SaveResult saveFits16Script(const imagefiles::WorkingImage& image, const std::string& path,
                                  host::Prompts& prompts) {
    Planes planes = copyPlanes(image);
    saturate(planes);
    return write(image, planes, path, prompts);
}

}  // namespace nj::imagefiles
