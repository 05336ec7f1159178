// What the Dark, Flat and Camera commands work with, and calibration during capture.
#include "app/view/nightjarview.h"
#include "calibration/capturecalibration.h"

namespace nj::app {

void CNightjarView::calibrateImage() {
    calibration::calibrateCapturedImage(image, calibration, host_);
}

// Gives the red dark plane only when a dark is present and fits the image, otherwise null. Both
// sides are compared because a 480 by 640 dark has as many pixels as a 640 by 480 image. The
// pointer leads into the image's own vector, so it must not be kept once darkRed changes.
const std::vector<std::int32_t>* CNightjarView::darkForMatching() {
    const bool fits = calibration.darkPresent && calibration.darkWidth == image.imageWidth &&
                      calibration.darkHeight == image.imageHeight &&
                      image.darkRed.size() == image.pixelCount();
    return fits ? &image.darkRed : nullptr;
}

ports::LongExposureContext CNightjarView::longExposureContext() {
    // Stays empty while no source is connected, so the context can tell that case from every real
    // kind.
    std::optional<common::SourceKind> kind;
    if (sources::FrameSource* source = connectedSource()) kind = source->kind();
    return {.host = host_,
            .settings = longExposure,
            .capture = captureSettings,
            .port = cameraPort,
            .source = kind,
            .cameraType = sourceState.cameraType};
}

calibration::BatchSettings CNightjarView::batchSettings() const {
    calibration::BatchSettings settings;
    settings.imageDirectory = captureSettings.imageDirectory;
    settings.framesPerImage = captureSettings.framesPerImage;
    settings.autoContrastMode = captureSettings.autoContrastMode;
    settings.imagesLeft = capture.imagesLeft;
    return settings;
}

void CNightjarView::applyBatchOutcome(const calibration::BatchOutcome& outcome) {
    // A batch that showed no image leaves the current levels valid; otherwise they go stale and
    // are worked out again for the new image.
    if (!outcome.imageShown) return;
    display.imageChanged(outcome.autoContrastRequest);
}

}  // namespace nj::app
