#include "sources/sourcecommands.h"

#include <algorithm>
#include <cstdint>

#include "common/textformat.h"
#include "sources/artemislibrary.h"
#include "sources/indicameradialog.h"
#include "sources/previewratedialog.h"
#include "sources/twainsource.h"
#include "sources/v4l2source.h"
#include "sources/wdmsource.h"

namespace nj::sources {

namespace {

constexpr int liveNone = static_cast<int>(LiveVideoMode::none);
constexpr int livePreview = static_cast<int>(LiveVideoMode::preview);
constexpr int liveOverlay = static_cast<int>(LiveVideoMode::overlay);

const char* const frameTooLarge = "Use Options..Video Format to reduce the image size";
const char* const notAccessible = "Sorry, the video capture device is not accessible";
const char* const connectionFailed = "Connection failed";

void fitWindow(SourceContext& context) {
    context.window.fitWindowToImage(context.imageWidth, context.imageHeight);
}

bool anyCaptureConnected(const SourceState& state) {
    return state.vfwConnected || state.wdmConnected || state.twainConnected;
}

// Takes the source's frame size when it is within maxFramePixels; a size of
// nothing is refused as well, so the image never becomes empty.
bool takeFrameSize(SourceContext& context, FrameSize size) {
    const std::int64_t area = static_cast<std::int64_t>(size.width) * size.height;
    if (size.width <= 0 || size.height <= 0 || area > maxFramePixels) {
        context.prompts.message(frameTooLarge);
        return false;
    }
    context.imageWidth = size.width;
    context.imageHeight = size.height;
    return true;
}

// Releases the slot's source if it is of the given kind.
void releaseSource(SourceContext& context, common::SourceKind kind) {
    if (!context.source || context.source->kind() != kind) return;
    if (context.beforeDisconnect) context.beforeDisconnect(*context.source);
    context.source->disconnect();
    context.source.reset();
}

}  // namespace

void fillVfwDriverNames(SourceState& state, const std::vector<DriverEntry>& drivers) {
    state.vfwDriverNames = {};
    state.vfwDriverCount = 0;
    for (const DriverEntry& d : drivers) {
        if (state.vfwDriverCount >= maxVfwDrivers) break;
        state.vfwDriverNames[static_cast<std::size_t>(state.vfwDriverCount++)] =
            cutDriverName(d.name);
    }
}

void fillWdmDeviceNames(SourceState& state, const std::vector<std::string>& names) {
    state.wdmDeviceNames = {};
    state.wdmStreamFormats = {};
    for (std::size_t i = 0; i < names.size() && i < state.wdmDeviceNames.size(); ++i)
        state.wdmDeviceNames[i] = names[i];
}

SourceCommandResult connectVfwDriver(SourceState& state, SourceContext& context, int n) {
    SourceCommandResult result;
    if (anyCaptureConnected(state)) return result;
    context.log.statusLog(common::format("VfW driver %d connected", n));
    state.vfwConnected = 0;
    std::unique_ptr<FrameSource> source = context.createVfw ? context.createVfw(n) : nullptr;
    state.vfwConnected = source && source->connect(n) ? 1 : 0;
    if (!state.vfwConnected) {
        context.prompts.message(notAccessible);
        return result;
    }
    context.source = std::move(source);
    FrameSource& connected = *context.source;
    if (context.afterConnect) context.afterConnect(connected);
    state.vfwCaps = connected.capabilities();
    if (takeFrameSize(context, connected.frameSize())) {
        fitWindow(context);
        result.frameSizeChanged = true;
    }
    connected.setPreviewInterval(state.previewIntervalMs);
    connected.setLiveVideo(LiveVideoMode::preview);
    state.liveVideoMode = livePreview;
    fitWindow(context);
    state.vfwDriverIndex = n;
    result.connected = true;
    return result;
}

namespace {

void wdmError(SourceContext& context, std::string text) {
    context.prompts.messageBox(
        {std::move(text), "Nightjar Message", host::MessageButtons::Ok, host::MessageIcon::Error});
}

// Live video, the frame size and the window of a source just connected.
void showConnected(SourceState& state, SourceContext& context, SourceCommandResult& result) {
    FrameSource& connected = *context.source;
    if (context.afterConnect) context.afterConnect(connected);
    if (takeFrameSize(context, connected.frameSize())) result.frameSizeChanged = true;
    connected.setPreviewInterval(state.previewIntervalMs);
    connected.setLiveVideo(LiveVideoMode::preview);
    fitWindow(context);
    result.connected = true;
}

// Builds the pipeline of WDM device n, with the format it had before and,
// when asked for, the stream-format page first.
SourceCommandResult buildWdm(SourceState& state, SourceContext& context, int n) {
    SourceCommandResult result;
    state.wdmDeviceNumber = n;
    const auto present = std::count_if(state.wdmDeviceNames.begin(), state.wdmDeviceNames.end(),
                                       [](const std::string& name) { return !name.empty(); });
    std::unique_ptr<FrameSource> source;
    if (present == 0) {
        context.prompts.messageBox(
            {"No video capture device was detected.\n\nThis sample requires a video capture "
             "device, such as a USB WebCam,\nto be installed and working properly.  The sample "
             "will now close.",
             "No Video Capture Hardware", host::MessageButtons::Ok,
             host::MessageIcon::Information});
    } else if (n < 1 || n > present || !context.createWdm || !(source = context.createWdm(n))) {
        wdmError(context, "Unable to access video capture device!");
    } else {
        auto* wdm = dynamic_cast<WdmSource*>(source.get());
        StreamFormat& format = state.wdmStreamFormats[static_cast<std::size_t>(n - 1)];
        if (wdm) {
            wdm->setStreamFormat(format);
            if (state.wdmShowStreamFormat) wdm->askStreamFormatAtConnect();
        }
        state.wdmShowStreamFormat = 0;
        if (!source->connect(n)) {
            wdmError(context,
                     "Couldn't render capture stream.  The device may already be in use.\n\n" +
                         (wdm ? wdm->lastError() : std::string()));
            source.reset();
            // The next attempt leaves the format to the device again.
            format = {};
        } else if (wdm) {
            format = wdm->streamFormat();
        }
    }
    if (source) {
        context.source = std::move(source);
        state.wdmConnected = 1;
        state.wdmRunning = 2;
        showConnected(state, context, result);
    }
    return result;
}

}  // namespace

SourceCommandResult connectWdmDevice(SourceState& state, SourceContext& context, int n) {
    if (anyCaptureConnected(state)) return {};
    SourceCommandResult result = buildWdm(state, context, n);
    context.log.statusLog(common::format("WDM driver %d connected", n));
    return result;
}

SourceCommandResult selectTwainSource(SourceState& state, SourceContext& context) {
    SourceCommandResult result;
    if (anyCaptureConnected(state)) return result;
    state.twainConnected = 0;
    TwainSourceDialog dialog;
    if (context.listTwain) dialog.devices = context.listTwain();
    if (!context.prompts.runDialog(dialog) || dialog.chosen < 0 ||
        dialog.chosen >= static_cast<int>(dialog.devices.size()))
        return result;
    const SaneDeviceInfo& chosen = dialog.devices[static_cast<std::size_t>(dialog.chosen)];
    std::unique_ptr<FrameSource> source =
        context.createTwain ? context.createTwain(chosen) : nullptr;
    if (!source || !source->connect(0)) {
        context.prompts.message(notAccessible);
        return result;
    }
    context.source = std::move(source);
    state.twainConnected = 1;
    const std::string name = chosen.label.empty() ? chosen.name : chosen.label;
    if (context.twainWindowTitle && !name.empty()) *context.twainWindowTitle = name;
    context.log.statusLog("Twain driver " + name + " selected");
    result.connected = true;
    return result;
}

SourceCommandResult connectArtemis(SourceState& state, SourceContext& context) {
    SourceCommandResult result;
    // The window goes on while the camera connects; the command waits for
    // the connect under way.
    if (state.artemisConnecting) return result;
    // Connecting again while connected repeats the whole sequence.
    if (context.source) disconnectSources(state, context);
    std::unique_ptr<FrameSource> source = context.createArtemis ? context.createArtemis() : nullptr;
    state.artemisConnecting = 1;
    const bool connected = source && source->connect(0);
    state.artemisConnecting = 0;
    if (!connected) {
        state.artemisConnected = 0;
        context.log.statusLog("Artemis driver connection failed");
        return result;
    }
    context.source = std::move(source);
    state.artemisConnected = 1;
    context.log.statusLog("Artemis driver connected");
    const FrameSize size = context.source->frameSize();
    context.imageWidth = size.width;
    context.imageHeight = size.height;
    fitWindow(context);
    result.frameSizeChanged = true;
    result.connected = true;
    return result;
}

SourceCommandResult chooseIndiCamera(SourceState& state, SourceContext& context) {
    if (state.artemisConnecting || !context.indiServer || !context.indiCamera) return {};
    IndiCameraDialog dialog;
    dialog.server = *context.indiServer;
    dialog.device = *context.indiCamera;
    dialog.listCameras = context.listIndiCameras;
    if (!context.prompts.runDialog(dialog)) return {};
    *context.indiServer = dialog.server.empty() ? std::string(defaultIndiServer) : dialog.server;
    *context.indiCamera = dialog.device;
    context.log.statusLog("INDI camera " +
                          (dialog.device.empty() ? std::string("(first)") : dialog.device) +
                          " on " + *context.indiServer);
    return connectArtemis(state, context);
}

void disconnectSources(SourceState& state, SourceContext& context) {
    if (state.vfwConnected) {
        // Preview or overlay, whichever runs, stops before the driver goes.
        if (context.source &&
            (state.liveVideoMode == livePreview || state.liveVideoMode == liveOverlay))
            context.source->setLiveVideo(LiveVideoMode::none);
        releaseSource(context, common::SourceKind::vfw);
        state.vfwConnected = 0;
        state.vfwCaps = {};
        state.lastDriver = state.vfwDriverIndex;
        state.vfwDriverIndex = -1;
        state.liveVideoMode = liveNone;
    }
    if (state.wdmConnected) {
        state.lastDriver = lastDriverWdmBase + state.wdmDeviceNumber;
        releaseSource(context, common::SourceKind::wdm);
        state.wdmConnected = 0;
        state.wdmRunning = 0;
    }
    if (state.twainConnected) {
        state.lastDriver = lastDriverTwain;
        releaseSource(context, common::SourceKind::twain);
        state.twainConnected = 0;
    }
    if (state.artemisConnected) {
        if (context.disconnectArtemis) context.disconnectArtemis();
        releaseSource(context, common::SourceKind::artemis);
        state.artemisConnected = 0;
        context.log.statusLog("Artemis driver disconnected");
    }
}

SourceCommandResult reconnectLastDriver(SourceState& state, SourceContext& context) {
    SourceCommandResult result;
    if (anyCaptureConnected(state)) return result;
    bool ok = false;
    if (state.lastDriver < lastDriverWdmBase) {
        result = connectVfwDriver(state, context, state.lastDriver);
        ok = result.connected;
    } else if (state.lastDriver < lastDriverTwain) {
        result = connectWdmDevice(state, context, state.lastDriver - lastDriverWdmBase);
        ok = result.connected;
    } else if (state.lastDriver == lastDriverTwain) {
        result = selectTwainSource(state, context);
        ok = result.connected;
    }
    if (!ok) context.prompts.message(connectionFailed);
    result.connected = ok;
    return result;
}

SourceCommandResult connectDriverScript(SourceState& state, SourceContext& context, int number) {
    disconnectSources(state, context);
    return connectVfwDriver(state, context, number - 1);
}

SourceCommandResult videoSourceCommand(SourceState& state, SourceContext& context) {
    SourceCommandResult result;
    if (((state.vfwConnected && state.vfwCaps.hasSourceDialog) || state.wdmConnected ||
         state.artemisConnected) &&
        context.source) {
        context.source->showSourceDialog();
        // The cooled camera's binning and frame are among its controls.
        if (takeFrameSize(context, context.source->frameSize())) result.frameSizeChanged = true;
    }
    context.log.statusLog("Video source adjusted");
    return result;
}

SourceCommandResult videoFormatCommand(SourceState& state, SourceContext& context) {
    SourceCommandResult result;
    if (state.vfwConnected && state.vfwCaps.hasFormatDialog && context.source) {
        context.source->showFormatDialog();
        if (!context.source->isConnected()) {
            // The device took neither the new format nor the old one back.
            disconnectSources(state, context);
            context.prompts.message(notAccessible);
        } else if (takeFrameSize(context, context.source->frameSize())) {
            fitWindow(context);
            result.frameSizeChanged = true;
            context.window.requestRedraw(host::redrawFull);
        }
    } else if (state.wdmConnected && context.source) {
        // A GStreamer device has no format dialog of its own: the pipeline is
        // stopped and built again, with the stream-format page first.
        const int n = state.wdmDeviceNumber;
        disconnectSources(state, context);
        state.wdmShowStreamFormat = 1;
        result = buildWdm(state, context, n);
        result.frameSizeChanged = true;  // the image shown is no longer valid
    }
    fitWindow(context);
    context.log.statusLog("Video format adjusted");
    return result;
}

void videoDisplayCommand(SourceState& state, SourceContext& context) {
    if (!state.vfwConnected || !state.vfwCaps.hasDisplayDialog || !context.source) return;
    context.source->showDisplayDialog();
    if (const auto* v4l2 = dynamic_cast<const V4l2Source*>(context.source.get()))
        state.previewIntervalMs = v4l2->previewIntervalMs();
    context.log.statusLog("Video display adjusted");
}

void videoCompressionCommand(SourceState& state, SourceContext& context) {
    if (!state.vfwConnected || !context.source) return;
    context.source->showCompressionDialog();
    context.log.statusLog("Video compression adjusted");
}

void videoOverlayCommand(SourceState& state, SourceContext& context) {
    if (!state.vfwConnected || !state.vfwCaps.hasOverlay || !context.source) return;
    if (state.liveVideoMode == liveOverlay) {
        context.source->setLiveVideo(LiveVideoMode::none);
        state.liveVideoMode = liveNone;
        context.log.statusLog("Video overlay disabled");
    } else {
        context.source->setLiveVideo(LiveVideoMode::overlay);
        state.liveVideoMode = liveOverlay;
        context.log.statusLog("Video overlay enabled");
    }
    fitWindow(context);
}

void videoPreviewCommand(SourceState& state, SourceContext& context) {
    if (state.twainConnected) {
        state.liveVideoMode = liveNone;
        if (context.twainPreview) context.twainPreview();
        context.log.statusLog("Twain preview visited");
        return;
    }
    if (!state.vfwConnected || !context.source) return;
    if (state.liveVideoMode == livePreview) {
        context.source->setLiveVideo(LiveVideoMode::none);
        state.liveVideoMode = liveNone;
        context.log.statusLog("Video preview disabled");
    } else {
        context.source->setPreviewInterval(state.previewIntervalMs);
        context.source->setLiveVideo(LiveVideoMode::preview);
        state.liveVideoMode = livePreview;
        context.log.statusLog("Video preview enabled");
    }
    fitWindow(context);
}

void videoPreviewRateCommand(SourceState& state, SourceContext& context) {
    if (!state.vfwConnected) return;
    PreviewRateDialog dialog;
    dialog.intervalMs = std::clamp(state.previewIntervalMs, PreviewRateDialog::minIntervalMs,
                                   PreviewRateDialog::maxIntervalMs);
    if (!context.prompts.runDialog(dialog)) return;
    state.previewIntervalMs = std::clamp(dialog.intervalMs, PreviewRateDialog::minIntervalMs,
                                         PreviewRateDialog::maxIntervalMs);
    if (!context.source) return;
    // The driver takes a new rate only while the preview is stopped.
    const bool previewing = state.liveVideoMode == livePreview;
    if (previewing) context.source->setLiveVideo(LiveVideoMode::none);
    context.source->setPreviewInterval(state.previewIntervalMs);
    if (previewing) context.source->setLiveVideo(LiveVideoMode::preview);
}

SourceCommandState sourceCommandState(const SourceState& state, SourceCommand command, int index) {
    SourceCommandState s;
    const bool vfw = state.vfwConnected != 0;
    const bool wdm = state.wdmConnected != 0;
    const bool twain = state.twainConnected != 0;
    switch (command) {
        case SourceCommand::connectVfw:
            s.enabled = !vfw && index >= 0 && index < state.vfwDriverCount && !wdm && !twain;
            s.checked = vfw && state.vfwDriverIndex == index;
            s.text = index >= 0 && index < state.vfwDriverCount
                         ? state.vfwDriverNames[static_cast<std::size_t>(index)]
                         : common::format("Connect &%d", index);
            break;
        case SourceCommand::connectWdm: {
            const bool exists = index >= 1 && index <= maxWdmDevices &&
                                !state.wdmDeviceNames[static_cast<std::size_t>(index - 1)].empty();
            s.enabled = state.wdmRunning != 2 && !vfw && !twain && exists;
            s.text = exists ? state.wdmDeviceNames[static_cast<std::size_t>(index - 1)] : "n/a";
            break;
        }
        case SourceCommand::twainDevices:
            s.enabled = !vfw && !wdm && !twain;
            s.text = "Twain devices";
            break;
        case SourceCommand::artemis:
            s.enabled = !state.artemisConnecting;
            s.checked = state.artemisConnected != 0;
            s.text = "Artemis";
            break;
        case SourceCommand::indiCamera:
            s.enabled = !state.artemisConnecting;
            s.text = "INDI &camera...";
            break;
        case SourceCommand::disconnect:
            s.enabled = vfw || wdm || twain || state.artemisConnected;
            s.text = "&Disconnect";
            break;
        case SourceCommand::videoSource:
            s.enabled = (vfw && state.vfwCaps.hasSourceDialog) || wdm || state.artemisConnected;
            s.text = "Video &Source";
            break;
        case SourceCommand::videoFormat:
            s.enabled = (vfw && state.vfwCaps.hasFormatDialog) || wdm;
            s.text = "Video &Format";
            break;
        case SourceCommand::videoDisplay:
            s.enabled = vfw && state.vfwCaps.hasDisplayDialog;
            s.text = "Video &Display";
            break;
        case SourceCommand::videoCompression:
            s.enabled = vfw;
            s.text = "Video &Compression";
            break;
        case SourceCommand::videoOverlay:
            s.enabled = vfw && state.vfwCaps.hasOverlay;
            s.checked = state.liveVideoMode == liveOverlay;
            s.text = "Video &Overlay";
            break;
        case SourceCommand::videoPreview:
            s.enabled = vfw || twain;
            s.checked = vfw && state.liveVideoMode == livePreview;
            s.text = "Video &Preview";
            break;
        case SourceCommand::videoPreviewRate:
            s.enabled = vfw;
            s.text = "Video preview &rate";
            break;
    }
    return s;
}

}  // namespace nj::sources
