// The engine context of the combining and drift commands, and the reference
// star of stacking during capture.
#include "stacking/stackingcommands.h"
#include "app/view/brighteststar.h"
#include "app/view/nightjarview.h"
#include "guiding/guidestarsearch.h"
#include "stacking/avicommands.h"
#include "stacking/logcommands.h"
#include "stacking/stackingreference.h"

namespace nj::app {

// Built anew for each command that asks for it. The callbacks capture this and read the view's
// state when called.
stacking::CombineContext CNightjarView::combineContext() {
    stacking::CombineContext context{
        .host = host_, .image = image, .alignment = alignment, .pointer = pointer};
    context.imageDirectory = captureSettings.imageDirectory;
    context.framesPerImage = captureSettings.framesPerImage;
    // The combining code gets only on or off here; which contrast mode is set does not reach it
    // through this field.
    context.autoContrast = captureSettings.autoContrastMode != common::AutoContrastMode::none;
    context.showImage = [this] { showChangedImage(); };
    context.setCaption = [this](const std::string& text) { display.imageCaption = text; };
    context.forgetDark = [this] { calibration::discardDark(calibration); };
    // A stop left from an earlier command would end the new one at once, so building a context
    // clears it. For the same reason a context must not be built while another command still has
    // to see its stop request.
    stackingStopRequested_ = false;
    // Reads the flag at each call, so a stop raised while combining is noticed.
    context.stopRequested = [this] { return stackingStopRequested_; };
    return context;
}

// The display is told of the change before the redraw is requested, so that the drawing does not
// start from the old state.
void CNightjarView::showChangedImage(bool autoContrast) {
    display.imageChanged(autoContrast);
    host_.requestRedraw(host::redrawFull);
}

// Registration happens ahead of the commands' use, so contexts, dark options and the dark's size
// are passed as functions. Plain values would freeze the state of this moment, such as no dark
// loaded.
void CNightjarView::registerStackingCommands() {
    stacking::registerStackingCommands(commands_,
                                       {.host = host_,
                                        .alignment = alignment,
                                        .pointer = pointer,
                                        .drift = drift,
                                        .captureSettings = captureSettings,
                                        .combineContext = [this] { return combineContext(); },
                                        .darkOptions =
                                            [this] {
                                                return stacking::CaptureDarkOptions{
                                                    .darkPresent = calibration.darkPresent,
                                                    .darkForDisplay = calibration.darkForDisplay,
                                                    .darkForSaving = calibration.darkForSaving};
                                            },
                                        .combineDone =
                                            [this](const stacking::CombineOutcome& outcome) {
                                                showChangedImage(outcome.autoContrastRequest);
                                            }});
    stacking::AviCommandContext avi;
    avi.combineContext = [this] { return combineContext(); };
    avi.darkFrame = [this]() -> std::optional<stacking::DarkFrameSize> {
        // No dark frame is told apart from a dark of some size, so leftover dimensions are not
        // used once the dark is gone.
        if (!calibration.darkPresent) return std::nullopt;
        return stacking::DarkFrameSize{calibration.darkWidth, calibration.darkHeight,
                                       calibration.darkColour};
    };
    avi.done = [this](bool autoContrast) { showChangedImage(autoContrast); };
    stacking::registerAviCommands(commands_, avi);
    // The log commands finish the same way as the AVI commands and share their done callback.
    stacking::registerLogCommands(commands_, {.host = host_,
                                              .combineContext = [this] { return combineContext(); },
                                              .settings = logCombine,
                                              .done = avi.done});
}

// Picks the star by search when a script asked for it and otherwise lets the user choose. An empty
// result means that no star was selected, and guiding is then left alone.
std::optional<capture::ReferencePatch> CNightjarView::selectReferenceStar() {
    std::optional<capture::ReferencePatch> patch;
    if (guideStarFromImage) {
        // Asked for by a script: nobody is there to click.
        guideStarFromImage = false;
        patch = brightestStarReference(image, stacking::referencePatchHalfSize,
                                       guiding::guideSearchRange, darkForMatching());
        // With a star centred at 120, 85 the log reads "Guide star at 120,85". The request flag is
        // cleared before the search, so a failed search uses it up and the next selection goes
        // back to the user.
        host_.statusLog(patch ? "Guide star at " + std::to_string(patch->centreX) + "," +
                                    std::to_string(patch->centreY)
                              : std::string("No guide star far enough inside the image"));
    } else {
        patch = stacking::selectStackingReference(host_, image, pointer, darkForMatching(),
                                                  [this] { showChangedImage(); });
    }
    // With guiding on, the same star is the guide star.
    if (patch && autoguider.state.autoguideOn) autoguider.useReference(*patch);
    return patch;
}

}  // namespace nj::app
