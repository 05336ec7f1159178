// What remote control and outputs reach of the view: the capture start, the
// display levels, and where njstarter and the uploaded file are.
#include <filesystem>

#include "app/settings/settingsfile.h"
#include "app/view/displaylevels.h"
#include "app/view/nightjarview.h"

namespace nj::app {

namespace {

// njstarter is installed beside the program.
std::string starterBesideProgram() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return (self.parent_path() / "njstarter").string();
}

}  // namespace

remote::RemoteContext CNightjarView::remoteContext(host::Host& host) {
    return {.host = host,
            .capture = captureSettings,
            .longExposure = longExposure,
            .image = image,
            .startCapture = [this] { capture.start(); },
            .abortRequested = [this] { return capture.abortRequested; },
            // A recording streams from the source as a capture takes from it:
            // a control text waits for either to end.
            .captureRunning = [this] { return capture.running() || videoCommand.recording(); },
            .scriptRunning = [this] { return script.running(); },
            .displayLevels =
                [this] {
                    computeDisplayLevels(display, image, calibration, captureSettings);
                    return std::pair<int*, int*>{&display.blackLevel, &display.whiteLevel};
                },
            .starterPath = starterBesideProgram(),
            // The program's own folder: never the folder it was started from,
            // which may be anything (a source tree, a web folder).
            .exportDirectory = settings::settingsDirectory().string()};
}

bool CNightjarView::controlSource() const {
    const sources::FrameSource* source = connectedSource();
    return source && source->kind() != common::SourceKind::artemis;
}

}  // namespace nj::app
