// What the Driver, Video and View commands of the frame source work with.
#include "app/view/nightjarview.h"
#include "common/capturesettings.h"
#include "sources/artemissource.h"
#include "sources/indicameras.h"
#include "sources/twainsource.h"
#include "sources/wdmsource.h"

namespace nj::app {

// The callbacks capture this, and three settings are handed over by address, so a context must not
// outlive the view.
sources::SourceContext CNightjarView::sourceContext() {
    sources::SourceContext context{
        host_, host_, host_, image.imageWidth, image.imageHeight, [this](int n) {
            return drivers_.create(n);
        }};
    context.afterConnect = [this](sources::FrameSource& source) { afterConnect(source); };
    context.beforeDisconnect = [this](sources::FrameSource& source) { beforeDisconnect(source); };
    context.createWdm = [this](int n) -> std::unique_ptr<sources::FrameSource> {
        // Device numbers start at 1: with two devices listed, 1 and 2 pick entries 0 and 1, while
        // 0 and 3 give a null pointer. An empty list gives null for each number.
        if (n < 1 || n > static_cast<int>(wdmDevices_.size())) return nullptr;
        auto source = std::make_unique<sources::WdmSource>(
            host_, host_, wdmDevices_[static_cast<std::size_t>(n - 1)]);
        // The setting is read each time the callback runs, so a later change reaches a source that
        // already exists.
        source->setDebugFrames([this] { return captureSettings.debugWdmCapture; });
        return source;
    };
    context.listTwain = [] { return sources::listSaneDevices(); };
    context.createTwain = [this](const sources::SaneDeviceInfo& device) {
        return std::make_unique<sources::TwainSource>(host_, device,
                                                      [this] { return escapeCount_; });
    };
    context.twainWindowTitle = &longExposure.twainWindowTitle;
    context.createArtemis = [this] {
        // The third callback numbers the current image from 1: with 10 images in total, 10 left
        // gives 1 and 1 left gives 10.
        sources::ArtemisCapture exposure{
            [this] { return capture.currentExposureMs(); },
            [this] { return capture.abortRequested; },
            [this] { return captureSettings.totalImages - capture.imagesLeft + 1; },
            [this] { return captureSettings.totalImages; },
            deviceSettings.indiServer,
            deviceSettings.indiCamera,
            [this] { return escapeCount_; },
            [this] { capture.requestAbort(); }};
        return std::make_unique<sources::ArtemisSource>(host_, image, deviceSettings.artemisLibrary,
                                                        std::move(exposure));
    };
    context.indiServer = &deviceSettings.indiServer;
    context.indiCamera = &deviceSettings.indiCamera;
    context.listIndiCameras = [this](const std::string& server, std::vector<std::string>& found) {
        return sources::listIndiCameras(host_, host_, deviceSettings.artemisLibrary, server, found);
    };
    context.twainPreview = [this] {
        // One acquisition through the source's own window into the scratch file.
        sources::FrameSource* twain = sourceState.source.get();
        // frameTaken_ keeps acquisitions from nesting: a call that arrives while another is under
        // way returns without touching the source.
        if (!sourceState.twainConnected() || frameTaken_) return;
        frameTaken_ = true;
        // The destructor clears the flag on each way out, an exception included. Left set, the
        // flag would turn down each later preview.
        const struct FrameTaken {
            bool& flag;
            ~FrameTaken() { flag = false; }
        } taken{frameTaken_};
        // The scratch file is written only after a successful grab, so a failed one leaves the
        // earlier file alone.
        if (twain->grab())
            twain->saveFrameToFile(common::withTrailingSeparator(captureSettings.imageDirectory) +
                                   "tempgrab.bmp");
    };
    return context;
}

// The names keep the order of wdmDevices_, the list createWdm indexes by number, so list and names
// are refreshed together.
void CNightjarView::enumerateWdmDevices() {
    wdmDevices_ = sources::listWdmDevices(std::vector<std::string>(
        deviceSettings.wdmPipelines.begin(), deviceSettings.wdmPipelines.end()));
    std::vector<std::string> names;
    for (const sources::WdmDevice& device : wdmDevices_) names.push_back(device.name);
    sources::fillWdmDeviceNames(sourceState, names);
}

void CNightjarView::reconnectLastDriver() {
    sources::SourceContext context = sourceContext();
    // The view adapts to a new frame size only once the reconnection has returned and reports a
    // change.
    if (sources::reconnectLastDriver(sourceState, context).frameSizeChanged) frameSizeChanged();
}

void CNightjarView::enableLongExposure() {
    ports::LongExposureContext context = longExposureContext();
    ports::enableLongExposure(context);
}

}  // namespace nj::app
