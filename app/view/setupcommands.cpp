// "Set&up" and "Quick setup": the capture settings dialogs.
#include "app/view/nightjarview.h"
#include "capture/capturecommands.h"
#include "capture/capturesetup.h"
#include "capture/quicksetup.h"

namespace nj::app {

void CNightjarView::registerSetupCommands() {
    // Both handlers capture this and build their context only when the command runs, so
    // registering reads no settings.
    commands_.add(captureSetupKey, "Set&up", [this] { captureSetupCommand(); });
    commands_.add(quickSetupKey, "Quick setup", [this] { quickSetupCommand(); });
}

void CNightjarView::captureSetupCommand() {
    // The context is filled by position, so the order here must match its declaration.
    // connectedSource() and liveVideoMode() are called once, before the dialog opens.
    capture::CaptureSetupContext context{host_,
                                         captureSettings,
                                         image,
                                         longExposure,
                                         drift,
                                         rawMatrix,
                                         [this] { calibration::discardDark(calibration); },
                                         connectedSource(),
                                         liveVideoMode()};
    capture::runCaptureSetup(context);
}

void CNightjarView::quickSetupCommand() {
    // Building this context switches and starts nothing: the port and capture actions are
    // callbacks that act when they are called. Capture starts through runCommand() with the key of
    // the start command.
    capture::QuickSetupContext context{host_,
                                       captureSettings,
                                       longExposure,
                                       connectedSource(),
                                       [this] {
                                           // The long exposure context is built when the callback
                                           // runs, not together with the dialog's context, so it
                                           // starts from the view's state at that moment.
                                           auto c = longExposureContext();
                                           ports::enableLongExposure(c);
                                       },
                                       [this] {
                                           auto c = longExposureContext();
                                           ports::disableLongExposure(c);
                                       },
                                       [this] { runCommand(capture::captureStartKey); }};
    capture::runQuickSetup(context);
}

}  // namespace nj::app
