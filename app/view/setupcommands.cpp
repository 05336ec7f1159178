// "Set&up" and "Quick setup": the capture settings dialogs.
#include "app/view/nightjarview.h"
#include "capture/capturecommands.h"
#include "capture/capturesetup.h"
#include "capture/quicksetup.h"

namespace nj::app {

// The handlers capture this, so the view must outlive its use of the command table.
void CNightjarView::registerSetupCommands() {
    commands_.add(captureSetupKey, "Set&up", [this] { captureSetupCommand(); });
    commands_.add(quickSetupKey, "Quick setup", [this] { quickSetupCommand(); });
}

void CNightjarView::captureSetupCommand() {
    // Built afresh for each run, so the connected source and live video mode are those of the
    // moment the command starts.
    capture::CaptureSetupContext context{
        .host = host_,
        .settings = captureSettings,
        .image = image,
        .longExposure = longExposure,
        .drift = drift,
        .rawMatrix = rawMatrix,
        .discardDark = [this] { calibration::discardDark(calibration); },
        .source = connectedSource(),
        .liveVideo = liveVideoMode()};
    capture::runCaptureSetup(context);
}

void CNightjarView::quickSetupCommand() {
    capture::QuickSetupContext context{
        .host = host_,
        .settings = captureSettings,
        .longExposure = longExposure,
        .source = connectedSource(),
        .enableLongExposure =
            [this] {
                // The long exposure context is made when the dialog calls, not when it opens, so
                // it is not left over from before the user's changes.
                auto c = longExposureContext();
                ports::enableLongExposure(c);
            },
        .disableLongExposure =
            [this] {
                auto c = longExposureContext();
                ports::disableLongExposure(c);
            },
        .startCapture = [this] { runCommand(capture::captureStartKey); }};
    // startCapture goes through runCommand with the capture start key, so a capture begun from
    // this dialog takes the same route as the registered command.
    capture::runQuickSetup(context);
}

}  // namespace nj::app
