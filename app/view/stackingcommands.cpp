// The engine context of the combining and drift commands, and the reference
// star of stacking during capture.
#include "stacking/stackingcommands.h"
#include "app/view/nightjarview.h"
#include "stacking/stackingreference.h"

namespace nj::app {

stacking::CombineContext CNightjarView::combineContext() {
    stacking::CombineContext context{host_, image, alignment, pointer};
    context.imageDirectory = captureSettings.imageDirectory;
    context.framesPerImage = captureSettings.framesPerImage;
    context.autoContrast = captureSettings.autoContrastMode != common::AutoContrastMode::none;
    context.showImage = [this] { showChangedImage(); };
    context.setCaption = [this](const std::string& text) { display.imageCaption = text; };
    context.forgetDark = [this] { calibration::discardDark(calibration); };
    // The refinement switch is one of the settings kept between runs.
    alignment.refineManual = pending.refineManual;
    return context;
}

void CNightjarView::showChangedImage() {
    display.levelsValid = false;
    host_.requestRedraw(host::redrawFull);
}

void CNightjarView::registerStackingCommands() {
    stacking::registerStackingCommands(
        commands_,
        {host_, alignment, pointer, drift, captureSettings, [this] { return combineContext(); },
         [this] {
             return stacking::CaptureDarkOptions{
                 calibration.darkPresent, calibration.darkForDisplay, calibration.darkForSaving};
         },
         [this](const stacking::CombineOutcome& outcome) {
             if (outcome.autoContrastRequest) display.autoContrastRequest = true;
             showChangedImage();
         },
         [this] { alignment.refineManual = pending.refineManual; },
         [this] { pending.refineManual = alignment.refineManual; }});
}

std::optional<capture::ReferencePatch> CNightjarView::selectReferenceStar() {
    return stacking::selectStackingReference(host_, image, pointer, darkForMatching(),
                                             [this] { showChangedImage(); });
}

}  // namespace nj::app
