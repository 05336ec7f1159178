// The combining and drift commands of the view, and the reference star of
// stacking during capture.
#include "app/view/nightjarview.h"
#include "stacking/alignmentoptions.h"
#include "stacking/drift.h"
#include "stacking/stackingreference.h"

namespace nj::app {

stacking::CombineContext CNightjarView::combineContext() {
    stacking::CombineContext context{host_, image, calibration, alignment, pointer};
    context.imageDirectory = captureSettings.imageDirectory;
    context.framesPerImage = captureSettings.framesPerImage;
    context.autoContrast = captureSettings.autoContrastMode != capture::AutoContrastMode::none;
    context.showImage = [this] {
        display.levelsValid = false;
        host_.requestRedraw(host::redrawFull);
    };
    context.setCaption = [this](const std::string& text) { display.imageCaption = text; };
    // The refinement switch is one of the settings kept between runs.
    alignment.refineManual = pending.refineManual;
    return context;
}

void CNightjarView::combineCommand(int mode) {
    stacking::CombineContext context = combineContext();
    const stacking::CombineOutcome outcome = stacking::CombineImages(mode, context);
    if (outcome.autoContrastRequest) display.autoContrastRequest = true;
    display.levelsValid = false;
    host_.requestRedraw(host::redrawFull);
}

void CNightjarView::alignmentOptionsCommand() {
    alignment.refineManual = pending.refineManual;
    stacking::ShowAlignmentOptions(alignment, pointer, host_);
    pending.refineManual = alignment.refineManual;
}

void CNightjarView::setupDriftCommand() {
    stacking::CombineContext context = combineContext();
    stacking::setupDriftCommand(context, drift, captureSettings);
}

void CNightjarView::enableDriftCommand() {
    stacking::enableDriftCommand(drift, captureSettings, calibration, host_);
}

void CNightjarView::disableDriftCommand() {
    stacking::disableDriftCommand(drift, host_);
}

std::optional<capture::ReferencePatch> CNightjarView::selectReferenceStar() {
    return stacking::selectStackingReference(host_, image, pointer, darkForMatching(), [this] {
        display.levelsValid = false;
        host_.requestRedraw(host::redrawFull);
    });
}

}  // namespace nj::app
