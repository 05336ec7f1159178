/*
 * Writes a result as new FITS output and refuses when a target name is taken. offerNewFits obtains
 * a path from the dialog and hands it to saveNewFits, which asks existingOutput for a clash before
 * it calls the writer.
 */
#include "stacking/newfitsfile.h"

#include <filesystem>

#include "common/textformat.h"
#include "imagefiles/batchfiles.h"
#include "imagefiles/colourset.h"
#include "imagefiles/fitswriter.h"

namespace nj::stacking {

namespace {

bool present(const std::string& path) {
    std::error_code error;
    // A dangling link counts: writing would follow it somewhere.
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

}  // namespace

// In colour work only the three member names are tested, not path itself; the first one found is
// returned. An empty string means that no clash was found.
std::string existingOutput(const std::string& path, bool colourImages) {
    if (!colourImages) return present(path) ? path : std::string();
    for (std::string_view tag : {imagefiles::redTag, imagefiles::greenTag, imagefiles::blueTag}) {
        const std::string member = imagefiles::colourSetName(path, tag);
        if (present(member)) return member;
    }
    return {};
}

bool saveNewFits(const imagefiles::WorkingImage& image, const std::string& path, int framesPerImage,
                 host::Host& host, bool tell) {
    // Checked before anything is written, so one existing member refuses the whole colour set
    // rather than leaving part of it on disk.
    const std::string existing = existingOutput(path, image.colourImages);
    if (!existing.empty()) {
        host.statusLog(fileExistsLine + existing);
        if (tell) host.message(common::format(fileExistsText, existing.c_str()));
        return false;
    }
    imagefiles::FitsSaveOptions options;
    options.framesPerImage = framesPerImage;
    return imagefiles::saveFitsImage(image, path, options, host);
}

bool offerNewFits(const imagefiles::WorkingImage& image, const std::string& title,
                  const std::string& imageDirectory, int framesPerImage, host::Host& host) {
    host::FileDialogRequest request;
    request.title = title;
    request.filter = imagefiles::fitsFilter;
    request.defaultExtension = "fit";
    request.startDirectory = imageDirectory;
    const std::optional<std::string> path = host.saveFileDialog(request);
    if (!path) return false;
    return saveNewFits(image, *path, framesPerImage, host);
}

}  // namespace nj::stacking
