// What remote control and outputs reach of the view: the capture start, the
// display levels, and where njstarter and the uploaded file are.
#include <unistd.h>

#include <filesystem>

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

std::string workingDirectory() {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::current_path(error);
    return error ? std::string(".") : path.string();
}

}  // namespace

remote::RemoteContext CNightjarView::remoteContext(host::Host& host) {
    return {host,
            captureSettings,
            longExposure,
            image,
            [this] { capture.start(); },
            [this] { return capture.abortRequested; },
            [this] { return capture.running(); },
            [this] { return script.running(); },
            [this] {
                computeDisplayLevels(display, image, calibration, captureSettings);
                return std::pair<int*, int*>{&display.blackLevel, &display.whiteLevel};
            },
            starterBesideProgram(),
            workingDirectory()};
}

bool CNightjarView::controlSource() const {
    const sources::FrameSource* source = connectedSource();
    return source && source->kind() != common::SourceKind::artemis;
}

}  // namespace nj::app
