/*
 * Answers bridge requests from the view's state and later runs the commands they asked for. The
 * setup and start callbacks made in handle only queue keys in posted_; runPosted executes them.
 * exposure_ is told when a start runs, an image is saved and the capture ends, and that end also
 * puts back the overridden settings.
 */
#include "app/view/bridgeowner.h"

#include <algorithm>
#include <filesystem>

#include "app/view/nightjarview.h"
#include "capture/capturecommands.h"
#include "imagefiles/colourset.h"

namespace nj::app {

namespace {

// A video recording streams from the source until it has ended.
void disconnectUnlessRecording(CNightjarView& v) {
    if (v.videoCommand.recording())
        v.host().statusLog("Disconnect is not available while a video is recorded");
    else
        v.disconnectSource();
}

}  // namespace

remote::BridgeReply BridgeOwner::handle(const remote::BridgeRequest& request) {
    CNightjarView& v = view_;
    remote::BridgeContext context{
        .image = v.image,
        .longExposure = v.longExposure,
        .captureSettings = v.captureSettings,
        .sequence = v.capture,
        .cameraType = v.sourceState.cameraType,
        .exposure = exposure_,
        .overrides = overrides_,
        .clockMs = v.host().processClockMs(),
        .source = [&v] { return v.connectedSource(); },
        .reconnectLastDriver = [&v] { v.reconnectLastDriver(); },
        .disconnect = [&v] { disconnectUnlessRecording(v); },
        .enableLongExposure = [&v] { v.enableLongExposure(); },
        .abort = [&v] { v.capture.requestAbort(); },
        .postSetup = [this] { posted_.push_back(captureSetupKey); },
        .postStart = [this] { posted_.push_back(capture::captureStartKey); },
        .dropStart =
            [this] {
                // Removes only the first queued start and leaves setup commands alone. A start
                // that runPosted has already taken over is out of reach.
                const auto start =
                    std::find(posted_.begin(), posted_.end(), capture::captureStartKey);
                if (start != posted_.end()) posted_.erase(start);
            }};
    return remote::answerBridgeRequest(context, request);
}

void BridgeOwner::runPosted() {
    // A command may run a nested loop that answers further requests.
    std::vector<common::CommandKey> now;
    // Emptying posted_ first means keys queued by such a nested request wait for the next call,
    // and the loop never walks a vector that is growing.
    now.swap(posted_);
    for (const common::CommandKey key : now) {
        if (key != capture::captureStartKey) {
            view_.runCommand(key);
            continue;
        }
        // A capture that began meanwhile (the window, a script) is not the
        // driver's: its images are not the exposure's.
        const bool ours = !view_.capture.running();
        exposure_.startRan(ours);
        if (!ours) {
            captureEnded();
            continue;
        }
        view_.runCommand(key);
        // The command may have started nothing or already finished, so the end is reported here
        // and the overrides don't linger.
        if (!view_.capture.running()) captureEnded();
    }
}

void BridgeOwner::imageSaved(const std::string& path, const imagefiles::ImageMetadata& meta,
                             bool colour) {
    const std::string file = colour ? imagefiles::colourSetName(path, imagefiles::redTag) : path;
    // Widening before the multiplication avoids 32-bit overflow: 1700000000 s and 250 ms give
    // 1700000000250.
    exposure_.imageSaved(std::filesystem::absolute(file).string(), meta.exposureSeconds,
                         static_cast<std::int64_t>(meta.imageTime) * 1000 + meta.imageMillis,
                         colour);
}

void BridgeOwner::captureEnded() {
    exposure_.captureEnded();
    remote::restoreExposureOverrides(overrides_, view_.captureSettings, view_.longExposure,
                                     view_.connectedSource());
}

}  // namespace nj::app
