/*
 * Runs the two pixel filters over files the user picks and keeps the cold pixel options.
 * filterBatch does the shared work: it asks for files, switches the image to monochrome while
 * runBatch works through them, then restores the mode and sets imageValid. The two batch commands
 * supply the filter and the texts, and use the returned run and imageValid to decide what to show.
 * coldPixelSetupCommand changes the options that later cold pixel runs read.
 */
#include "calibration/pixelfiltercommands.h"

#include <functional>

#include "calibration/pixelfilterdialogs.h"
#include "common/textformat.h"

namespace nj::calibration {

namespace {

using PlaneFilter = std::function<imagefiles::Plane(const imagefiles::Plane&, int, int)>;

// Loads, filters and saves each chosen file as a single monochrome file:
// in colour mode only the red plane is replaced, so the image is left
// invalid. Nothing happens on Cancel.
BatchRun filterBatch(imagefiles::WorkingImage& image, const CalibrationState& state,
                     const BatchSettings& settings, host::Host& host, const char* title,
                     const char* logLine, std::string_view suffix, const PlaneFilter& filter) {
    host::FileDialogRequest request;
    request.title = title;
    request.filter = pixelFilterFilter;
    request.defaultExtension = "fts";
    request.fileMustExist = true;
    request.startDirectory = settings.imageDirectory;
    const std::vector<std::string> paths = chooseBatchFiles(request, host);
    // Returning here leaves image.meta.imageValid as it was before the command.
    if (paths.empty()) return {};
    host.statusLog(logLine);

    const bool colourImages = image.colourImages;
    // The flag belongs to the shared image, so it is put back after the batch; the saved copy also
    // decides validity below.
    image.colourImages = false;
    const auto process = [&](const std::string& path) {
        host.statusLog(path);
        // Width and height are read at each call, as files in one batch may differ in size.
        image.planeRed = filter(image.planeRed, image.imageWidth, image.imageHeight);
    };
    BatchRun run =
        runBatch(image, paths, calibrationFilesInUse(state), suffix, settings, host, process);
    image.colourImages = colourImages;
    // The other planes no longer belong with the red one.
    image.meta.imageValid = run.lastLoaded && !colourImages;
    return run;
}

}  // namespace

BatchOutcome noiseFilterCommand(imagefiles::WorkingImage& image, const CalibrationState& state,
                                const BatchSettings& settings, host::Host& host) {
    BatchRun run = filterBatch(image, state, settings, host, "Select all images to process",
                               noiseFilterLogLine, noiseSuffix, noiseFiltered);
    // imageValid alone is not enough: after Cancel it may still be true from an earlier image, so
    // the batch must also report that its last file was loaded.
    if (image.meta.imageValid && run.lastLoaded) {
        host.fitWindowToImage(image.imageWidth, image.imageHeight);
        host.requestRedraw(host::redrawFull);
        run.outcome.imageShown = true;
        run.outcome.autoContrastRequest = autoContrastAfterBatch(settings);
    }
    return run.outcome;
}

BatchOutcome coldPixelsCommand(imagefiles::WorkingImage& image, const CalibrationState& state,
                               const ColdPixelOptions& options, const BatchSettings& settings,
                               host::Host& host) {
    const auto filter = [&options](const imagefiles::Plane& plane, int width, int height) {
        return coldPixelsReplaced(plane, width, height, options);
    };
    BatchRun run = filterBatch(image, state, settings, host, "Select all images to convert",
                               coldPixelLogLine, coldSuffix, filter);
    // With nothing processed or skipped, as after Cancel, the title and display are left alone.
    if (run.outcome.processed + run.outcome.skipped == 0) return run.outcome;
    host.setWindowTitle(processingCompleteTitle);
    // A new image needs new levels before it is drawn.
    run.outcome.imageShown = image.meta.imageValid;
    host.requestRedraw(host::redrawFull);
    return run.outcome;
}

void coldPixelSetupCommand(ColdPixelOptions& options, host::Host& host) {
    // The dialog edits copies, so Cancel leaves options untouched.
    ColdPixelDialog dialog;
    dialog.detectRange = options.detectRange;
    dialog.replaceWith = options.replaceWith;
    dialog.threshold = options.threshold;
    if (!host.runDialog(dialog)) return;
    // Out-of-range choices are pulled to the nearest end, so 5 for replaceWith becomes 2; the
    // threshold is not limited. The log prints the stored float, so 1000.1 appears as 1000.099976.
    options.detectRange = std::clamp(dialog.detectRange, 0, 1);
    options.replaceWith = std::clamp(dialog.replaceWith, 0, 2);
    options.threshold = static_cast<float>(dialog.threshold);
    host.statusLog(coldSetupLogPrefix + common::format("Det[%d] Rep[%d] Thr[%f]",
                                                       options.detectRange, options.replaceWith,
                                                       static_cast<double>(options.threshold)));
}

// options is captured by reference while c is copied: setup changes reach the next cold pixel run,
// and options must outlive the registry entries.
void registerPixelFilterCommands(common::CommandRegistry& registry,
                                 const CalibrationCommandContext& c, ColdPixelOptions& options) {
    registry.add(noiseFilterKey, "&Noise filter", [c] {
        c.batchDone(noiseFilterCommand(c.image, c.state, c.batchSettings(), c.host));
    });
    registry.add(coldPixelsKey, "&Cold pixels", [c, &options] {
        c.batchDone(coldPixelsCommand(c.image, c.state, options, c.batchSettings(), c.host));
    });
    registry.add(coldPixelSetupKey, "Cold pixel &setup",
                 [c, &options] { coldPixelSetupCommand(options, c.host); });
}

}  // namespace nj::calibration
