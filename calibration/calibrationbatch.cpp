/*
 * Takes a list of FITS files through load, processing and save, one at a time in a single working
 * image. Each result gets a name derived from its source, and that name is checked against the
 * batch's inputs and the calibration files in use before anything is written. A file that fails at
 * one step is logged and counted, and the loop goes on.
 */
#include "calibration/calibrationbatch.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "common/textformat.h"
#include "imagefiles/colourset.h"
#include "imagefiles/fitsheadercheck.h"
#include "imagefiles/fitsloader.h"
#include "imagefiles/fitswriter.h"

namespace nj::calibration {

namespace {

// Gives 0 for a path without a slash, so the whole text is then the name.
std::size_t fileNameStart(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

// The search resumes where the text was cut, because the rest has moved up to that place. The text
// to erase must not be empty, or the loop would not end.
void eraseAll(std::string& text, std::string_view what, std::size_t from) {
    for (std::size_t at = text.find(what, from); at != std::string::npos; at = text.find(what, at))
        text.erase(at, what.size());
}

}  // namespace

std::optional<std::string> batchOutputName(const std::string& path, std::string_view suffix,
                                           bool colourImages) {
    std::string name = path;
    const std::size_t start = fileNameStart(name);
    if (colourImages) {
        // Without its colour tags the name stands for the whole set; tags in folder names are left
        // alone.
        for (std::string_view tag : {imagefiles::redTag, imagefiles::greenTag, imagefiles::blueTag})
            eraseAll(name, tag, start);
    }
    // Exactly one dot is accepted, counted from the file name on. With suffix "_c", "/a.b/m31.fit"
    // becomes "/a.b/m31_c.fit", while "m31.v2.fit" and "m31" give no name.
    const std::size_t dot = name.find('.', start);
    if (dot == std::string::npos || name.find('.', dot + 1) != std::string::npos)
        return std::nullopt;
    name.insert(dot, suffix);
    return name;
}

BatchRun runBatch(imagefiles::WorkingImage& image, const std::vector<std::string>& paths,
                  const std::vector<std::string>& filesInUse, std::string_view suffix,
                  const BatchSettings& settings, host::Host& host,
                  const std::function<void(const std::string& path)>& process) {
    BatchRun run;
    const imagefiles::SelectedInputs inputs(paths, image.colourImages);
    // Both spellings of a calibration file: a colour dark is a whole set.
    const imagefiles::SelectedInputs inUse(filesInUse, true);
    imagefiles::FitsSaveOptions options;
    options.framesPerImage = settings.framesPerImage;
    // The batch result is the image itself, never the drift planes.
    options.driftEnabled = false;

    host.pushWaitCursor();
    const int total = static_cast<int>(paths.size());
    for (int i = 0; i < total; ++i) {
        const std::string& path = paths[i];
        host.setWindowTitle(common::format(batchProgressTitle, i + 1, total));
        // Overwritten on each pass, so after the loop it tells only how the last file loaded.
        run.lastLoaded = imagefiles::loadFitsImage(image, path, host, host);
        if (!run.lastLoaded) {
            // The reader has said why; the batch goes on with the next file.
            host.statusLog(batchLoadFailedLine + path);
            ++run.outcome.skipped;
            continue;
        }
        process(path);
        // Counted before the save, so a file can be both processed and skipped. Of three files,
        // one unreadable and one with two dots, two are processed, one is saved and two are
        // skipped.
        ++run.outcome.processed;

        const std::optional<std::string> output = batchOutputName(path, suffix, image.colourImages);
        if (!output) {
            host.statusLog(batchTwoDotsLine + path);
            ++run.outcome.skipped;
            continue;
        }
        // The whole input list is checked, so a result cannot replace a file that is still waiting
        // its turn.
        if (const auto clash = inputs.overwrittenBy(*output, image.colourImages)) {
            host.statusLog(batchOverwriteLine + *clash);
            ++run.outcome.skipped;
            continue;
        }
        if (const auto clash = inUse.overwrittenBy(*output, image.colourImages)) {
            host.statusLog(batchOverwriteInUseLine + *clash);
            ++run.outcome.skipped;
            continue;
        }
        if (imagefiles::saveFitsImage(image, *output, options, host)) {
            ++run.outcome.saved;
        } else {
            host.statusLog(batchWriteFailedLine + *output);
            ++run.outcome.skipped;
        }
    }
    host.popWaitCursor();
    host.setWindowTitle(normalWindowTitle);
    return run;
}

// In mode "last" this holds only when exactly one image is left; modes other than "all" and "last"
// give false.
bool autoContrastAfterBatch(const BatchSettings& settings) {
    return settings.autoContrastMode == common::AutoContrastMode::all ||
           (settings.autoContrastMode == common::AutoContrastMode::last &&
            settings.imagesLeft == 1);
}

}  // namespace nj::calibration
