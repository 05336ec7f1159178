/*
 * Connects, adjusts and releases the one frame source held in SourceState, and works out how each
 * menu entry looks. A connect command builds its source through a factory in SourceContext,
 * connects it while it is still a local, and then moves it into the slot, so the kind of the
 * source in the slot tells which driver is connected. Capture sources (VfW, WDM, TWAIN) block one
 * another, while the cooled camera gives way to a new one. disconnectSources is the common way out
 * and records lastDriver, from which reconnectLastDriver picks the connect function to call.
 */
#include "sources/sourcecommands.h"

#include <algorithm>
#include <cstdint>

#include "common/textformat.h"
#include "sources/artemislibrary.h"
#include "sources/connectformat.h"
#include "sources/indicameradialog.h"
#include "sources/liveframes.h"
#include "sources/previewratedialog.h"
#include "sources/twainsource.h"

namespace nj::sources {

namespace {

// The state keeps the live mode as a plain int, so these give the enum values in that type for
// comparing and storing.
constexpr int liveNone = static_cast<int>(LiveVideoMode::none);
constexpr int livePreview = static_cast<int>(LiveVideoMode::preview);
constexpr int liveOverlay = static_cast<int>(LiveVideoMode::overlay);

const char* const frameTooLarge = "Use Options..Video Format to reduce the image size";
const char* const notAccessible = "Sorry, the video capture device is not accessible";
const char* const connectionFailed = "Connection failed";

// Uses the size held in the context, so a new frame size has to be taken first for the window to
// follow it.
void fitWindow(SourceContext& context) {
    context.window.fitWindowToImage(context.imageWidth, context.imageHeight);
}

// The cooled camera is left out on purpose: a capture source may be connected while it is in the
// slot, and takeSlot then disconnects it.
bool anyCaptureConnected(const SourceState& state) {
    return state.vfwConnected() || state.wdmConnected() || state.twainConnected();
}

// Takes the source's frame size when it is within maxFramePixels; a size of
// nothing is refused as well, so the image never becomes empty.
bool takeFrameSize(SourceContext& context, FrameSize size) {
    // Widened before multiplying, since a product such as 50000 x 50000 = 2,500,000,000 does not
    // fit a 32-bit int.
    const std::int64_t area = static_cast<std::int64_t>(size.width) * size.height;
    // A refused size leaves the previous image size in place, and the caller must not report a
    // change.
    if (size.width <= 0 || size.height <= 0 || area > maxFramePixels) {
        context.prompts.message(frameTooLarge);
        return false;
    }
    context.imageWidth = size.width;
    context.imageHeight = size.height;
    return true;
}

// Releases the slot's source if it is of the given kind.
void releaseSource(SourceState& state, SourceContext& context, common::SourceKind kind) {
    // The kind is checked so that a call for one driver cannot release another's source. The hook
    // comes next, while the source is still connected, and the object is destroyed last.
    if (!state.source || state.source->kind() != kind) return;
    if (context.beforeDisconnect) context.beforeDisconnect(*state.source);
    state.source->disconnect();
    state.source.reset();
}

// Puts a source just connected in the slot. The cooled camera, the one
// kind that may be connected when another connects, is disconnected first.
void takeSlot(SourceState& state, SourceContext& context, std::unique_ptr<FrameSource> source) {
    // The old source must go before the slot is overwritten, because disconnectSources finds out
    // what to shut down from the kind of the source in the slot.
    if (state.source) disconnectSources(state, context);
    state.source = std::move(source);
}

}  // namespace

// Clears the old names first, so a shorter list leaves no stale entries behind. Drivers beyond
// maxVfwDrivers are dropped, and the count bounds which menu slots can be enabled.
void fillVfwDriverNames(SourceState& state, const std::vector<DriverEntry>& drivers) {
    state.vfwDriverNames = {};
    state.vfwDriverCount = 0;
    for (const DriverEntry& d : drivers) {
        if (state.vfwDriverCount >= maxVfwDrivers) break;
        state.vfwDriverNames[static_cast<std::size_t>(state.vfwDriverCount++)] =
            cutDriverName(d.name);
    }
}

// The stored formats are cleared along with the names because both are indexed by device number,
// and a number may mean another device in the new list. Slots left empty count as "no device" in
// buildWdm and sourceCommandState.
void fillWdmDeviceNames(SourceState& state, const std::vector<std::string>& names) {
    state.wdmDeviceNames = {};
    state.wdmStreamFormats = {};
    for (std::size_t i = 0; i < names.size() && i < state.wdmDeviceNames.size(); ++i)
        state.wdmDeviceNames[i] = names[i];
}

// n is the 0-based driver slot. With a capture source connected the call returns an empty result
// without a message or a log line.
SourceCommandResult connectVfwDriver(SourceState& state, SourceContext& context, int n) {
    SourceCommandResult result;
    if (anyCaptureConnected(state)) return result;
    context.log.statusLog(common::format("VfW driver %d connected", n));
    std::unique_ptr<FrameSource> source = context.createVfw ? context.createVfw(n) : nullptr;
    // The source stays local until it has connected, so a failure here leaves the slot as it was,
    // including a cooled camera that is still connected.
    if (!source || !source->connect(n)) {
        context.prompts.message(notAccessible);
        return result;
    }
    takeSlot(state, context, std::move(source));
    FrameSource& connected = *state.source;
    // Runs before the capabilities and frame size are read, so whatever the hook sets up on the
    // source is in place by then.
    if (context.afterConnect) context.afterConnect(connected);
    state.vfwCaps = connected.capabilities();
    // A refused frame size does not undo the connection: the source stays in the slot, the old
    // image size is kept and frameSizeChanged remains false.
    if (takeFrameSize(context, connected.frameSize())) {
        fitWindow(context);
        result.frameSizeChanged = true;
    }
    // The interval goes in before the preview starts, in the same order as in videoPreviewCommand.
    connected.setPreviewInterval(state.previewIntervalMs);
    connected.setLiveVideo(LiveVideoMode::preview);
    state.liveVideoMode = livePreview;
    fitWindow(context);
    // disconnectSources copies this index to lastDriver, and the menu uses it to check the
    // connected driver's entry.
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
    // Expects the source to be in the slot already, so it must follow takeSlot. As with VfW, a
    // refused frame size leaves the source connected and the image size unchanged.
    FrameSource& connected = *state.source;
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
    // Set before the attempt. After a successful connect, disconnectSources builds lastDriver from
    // it and videoFormatCommand uses it to rebuild the same device.
    state.wdmDeviceNumber = n;
    // The count doubles as the highest valid device number, which relies on the names filling the
    // slots from the front: with three names, devices 1 to 3 are accepted.
    const auto present = std::count_if(state.wdmDeviceNames.begin(), state.wdmDeviceNames.end(),
                                       [](const std::string& name) { return !name.empty(); });
    // Filled inside the condition of the second branch, once the number and the factory have been
    // checked, so the last branch can rely on a source being there.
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
        // May be null for a source that has no format to set; the connect then goes ahead without
        // one.
        ConnectFormat* wdm = source->connectFormat();
        // A reference into the state, so the assignments below update what is remembered for this
        // device. Device 1 uses entry 0.
        StreamFormat& format = state.wdmStreamFormats[static_cast<std::size_t>(n - 1)];
        if (wdm) {
            // The remembered format and the request for the page must both reach the source before
            // connect, which is the step that uses them.
            wdm->setStreamFormat(format);
            if (state.wdmShowStreamFormat) wdm->askStreamFormatAtConnect();
        }
        // The request holds for one attempt. It is cleared before connecting, so a failed connect
        // does not bring the page up again next time.
        state.wdmShowStreamFormat = 0;
        if (!source->connect(n)) {
            // The error text is read from the source's format interface, so this has to come
            // before the source is released.
            wdmError(context,
                     "Couldn't render capture stream.  The device may already be in use.\n\n" +
                         (wdm ? wdm->lastError() : std::string()));
            source.reset();
            // The next attempt leaves the format to the device again.
            format = {};
        } else if (wdm) {
            // Reads back the format in use after connecting, so the next connect of this device
            // starts from it.
            format = wdm->streamFormat();
        }
    }
    // Empty when no device was found, creation failed or the connect failed, so in those cases the
    // slot is left alone and the result stays false.
    if (source) {
        takeSlot(state, context, std::move(source));
        showConnected(state, context, result);
    }
    return result;
}

}  // namespace

// The check for a connected capture source is made here and not in buildWdm, which
// videoFormatCommand calls directly after its own disconnect.
SourceCommandResult connectWdmDevice(SourceState& state, SourceContext& context, int n) {
    if (anyCaptureConnected(state)) return {};
    SourceCommandResult result = buildWdm(state, context, n);
    context.log.statusLog(common::format("WDM driver %d connected", n));
    return result;
}

SourceCommandResult selectTwainSource(SourceState& state, SourceContext& context) {
    SourceCommandResult result;
    if (anyCaptureConnected(state)) return result;
    TwainSourceDialog dialog;
    // Without the hook the device list stays empty, so no choice can pass the range check below
    // and the command ends quietly.
    if (context.listTwain) dialog.devices = context.listTwain();
    if (!context.prompts.runDialog(dialog) || dialog.chosen < 0 ||
        dialog.chosen >= static_cast<int>(dialog.devices.size()))
        return result;
    // Refers to an entry in the dialog's own list, which lives until the function returns.
    const SaneDeviceInfo& chosen = dialog.devices[static_cast<std::size_t>(dialog.chosen)];
    std::unique_ptr<FrameSource> source =
        context.createTwain ? context.createTwain(chosen) : nullptr;
    if (!source || !source->connect(0)) {
        context.prompts.message(notAccessible);
        return result;
    }
    // Unlike the VfW and WDM paths, no live video is started and no frame size is taken here, so
    // frameSizeChanged stays false.
    takeSlot(state, context, std::move(source));
    // The label is preferred for display, with the device name as fallback. If both are empty the
    // window title is left as it was.
    const std::string name = chosen.label.empty() ? chosen.name : chosen.label;
    if (context.twainWindowTitle && !name.empty()) *context.twainWindowTitle = name;
    context.log.statusLog("Twain driver " + name + " selected");
    result.connected = true;
    return result;
}

// Not blocked by a connected capture source as the other connect commands are: whatever is in the
// slot is disconnected first, even if the new connect then fails.
SourceCommandResult connectArtemis(SourceState& state, SourceContext& context) {
    SourceCommandResult result;
    // The window goes on while the camera connects; the command waits for
    // the connect under way.
    if (state.artemisConnecting) return result;
    // Connecting again while connected repeats the whole sequence.
    if (state.source) disconnectSources(state, context);
    std::unique_ptr<FrameSource> source = context.createArtemis ? context.createArtemis() : nullptr;
    // Set around the connect alone and cleared whether or not it succeeds. While it is 1, this
    // command and chooseIndiCamera return at once and their menu entries are disabled.
    state.artemisConnecting = 1;
    const bool connected = source && source->connect(0);
    state.artemisConnecting = 0;
    if (!connected) {
        context.log.statusLog("Artemis driver connection failed");
        return result;
    }
    state.source = std::move(source);
    context.log.statusLog("Artemis driver connected");
    // The image size is set before the window is fitted, since fitWindow works from the context's
    // size.
    const FrameSize size = state.source->frameSize();
    context.imageWidth = size.width;
    context.imageHeight = size.height;
    fitWindow(context);
    result.frameSizeChanged = true;
    result.connected = true;
    return result;
}

// Does nothing while a cooled camera is connecting or when the context has no place to keep the
// server and camera.
SourceCommandResult chooseIndiCamera(SourceState& state, SourceContext& context) {
    if (state.artemisConnecting || !context.indiServer || !context.indiCamera) return {};
    IndiCameraDialog dialog;
    // The dialog works on copies of the settings, so cancelling it changes neither the settings
    // nor the connection.
    dialog.server = *context.indiServer;
    dialog.device = *context.indiCamera;
    dialog.listCameras = context.listIndiCameras;
    if (!context.prompts.runDialog(dialog)) return {};
    *context.indiServer = dialog.server.empty() ? std::string(defaultIndiServer) : dialog.server;
    *context.indiCamera = dialog.device;
    // An empty device name is kept as it is in the settings and appears as "(first)" in the log.
    context.log.statusLog("INDI camera " +
                          (dialog.device.empty() ? std::string("(first)") : dialog.device) +
                          " on " + *context.indiServer);
    // Any source in the slot, a capture source included, is disconnected by this call.
    return connectArtemis(state, context);
}

// Each block tests the kind of the source in the slot. There is one slot, so once a block has
// released its source the later tests fail, and with an empty slot nothing happens. The capture
// kinds each record lastDriver for reconnectLastDriver.
void disconnectSources(SourceState& state, SourceContext& context) {
    if (state.vfwConnected()) {
        // Preview or overlay, whichever runs, stops before the driver goes.
        if (state.source &&
            (state.liveVideoMode == livePreview || state.liveVideoMode == liveOverlay))
            state.source->setLiveVideo(LiveVideoMode::none);
        releaseSource(state, context, common::SourceKind::vfw);
        state.vfwCaps = {};
        // The index must be saved before it is reset on the next line.
        state.lastDriver = state.vfwDriverIndex;
        state.vfwDriverIndex = -1;
        state.liveVideoMode = liveNone;
    }
    if (state.wdmConnected()) {
        // Adding the base keeps WDM numbers apart from VfW slots: device 3 is stored as 103, VfW
        // slot 3 as 3.
        state.lastDriver = lastDriverWdmBase + state.wdmDeviceNumber;
        releaseSource(state, context, common::SourceKind::wdm);
    }
    if (state.twainConnected()) {
        state.lastDriver = lastDriverTwain;
        releaseSource(state, context, common::SourceKind::twain);
    }
    if (state.artemisConnected()) {
        // The hook runs while the source still exists. lastDriver is not touched for the cooled
        // camera, so a later reconnect goes to the capture driver used before it.
        if (context.disconnectArtemis) context.disconnectArtemis();
        releaseSource(state, context, common::SourceKind::artemis);
        context.log.statusLog("Artemis driver disconnected");
    }
}

// Decodes lastDriver by range, in rising order: below 100 it is a VfW slot, below 200 a WDM
// device, and exactly 200 TWAIN. The cooled camera has no code here. If a capture source is
// already connected, nothing is tried and no message appears.
SourceCommandResult reconnectLastDriver(SourceState& state, SourceContext& context) {
    SourceCommandResult result;
    if (anyCaptureConnected(state)) return result;
    bool ok = false;
    if (state.lastDriver < lastDriverWdmBase) {
        result = connectVfwDriver(state, context, state.lastDriver);
        ok = result.connected;
    } else if (state.lastDriver < lastDriverTwain) {
        // Undoes the offset added on disconnect, so 103 connects device 3.
        result = connectWdmDevice(state, context, state.lastDriver - lastDriverWdmBase);
        ok = result.connected;
    } else if (state.lastDriver == lastDriverTwain) {
        // TWAIN keeps no device to return to, so the user picks one again, and cancelling counts
        // as a failed connection.
        result = selectTwainSource(state, context);
        ok = result.connected;
    }
    // Comes on top of any message the connect function has shown itself.
    if (!ok) context.prompts.message(connectionFailed);
    result.connected = ok;
    return result;
}

// Disconnects first because connectVfwDriver ignores the request while a capture source is
// connected. The script counts from 1, so number 1 connects VfW slot 0.
SourceCommandResult connectDriverScript(SourceState& state, SourceContext& context, int number) {
    disconnectSources(state, context);
    return connectVfwDriver(state, context, number - 1);
}

SourceCommandResult videoSourceCommand(SourceState& state, SourceContext& context) {
    SourceCommandResult result;
    // A VfW driver must report a source dialog, while WDM devices and the cooled camera need no
    // such flag. TWAIN sources are not handled here.
    if (((state.vfwConnected() && state.vfwCaps.hasSourceDialog) || state.wdmConnected() ||
         state.artemisConnected()) &&
        state.source) {
        // The frame size is read again after the dialog. takeFrameSize returns true for any
        // acceptable size, so frameSizeChanged is set even if the size stayed the same.
        state.source->showSourceDialog();
        // The cooled camera's binning and frame are among its controls.
        if (takeFrameSize(context, state.source->frameSize())) result.frameSizeChanged = true;
    }
    context.log.statusLog("Video source adjusted");
    return result;
}

// VfW sources change format in place through their own dialog, while a WDM source is replaced by a
// new one. In both cases the window is fitted at the end to the image size then in force.
SourceCommandResult videoFormatCommand(SourceState& state, SourceContext& context) {
    SourceCommandResult result;
    if (state.vfwConnected() && state.vfwCaps.hasFormatDialog && state.source) {
        state.source->showFormatDialog();
        if (!state.source->isConnected()) {
            // The device took neither the new format nor the old one back.
            disconnectSources(state, context);
            context.prompts.message(notAccessible);
        } else if (takeFrameSize(context, state.source->frameSize())) {
            // The new size is in the context by now, so the window is fitted before the full
            // redraw is asked for.
            fitWindow(context);
            result.frameSizeChanged = true;
            context.window.requestRedraw(host::redrawFull);
        }
    } else if (state.wdmConnected() && state.source) {
        // A GStreamer device has no format dialog of its own: the pipeline is
        // stopped and built again, with the stream-format page first.
        const int n = state.wdmDeviceNumber;
        // The running source is released before the new one is built, since a device still in use
        // may refuse to connect.
        disconnectSources(state, context);
        // Read and cleared by buildWdm, so it has to be set before that call.
        state.wdmShowStreamFormat = 1;
        // The old source is already gone, so if the new one fails or its page leads nowhere, no
        // source is connected afterwards.
        result = buildWdm(state, context, n);
        result.frameSizeChanged = true;  // the image shown is no longer valid
    }
    fitWindow(context);
    context.log.statusLog("Video format adjusted");
    return result;
}

// A source that offers live frames may have its interval changed in the dialog. It is copied back
// so the next preview start and the rate dialog use the new value.
void videoDisplayCommand(SourceState& state, SourceContext& context) {
    if (!state.vfwConnected() || !state.vfwCaps.hasDisplayDialog || !state.source) return;
    state.source->showDisplayDialog();
    // The display dialog sets the preview rate of a camera showing live video.
    if (const LiveFrames* live = state.source->liveFrames())
        state.previewIntervalMs = live->previewIntervalMs();
    context.log.statusLog("Video display adjusted");
}

// Needs just a connected VfW source; unlike the other dialogs, no capability flag is checked.
void videoCompressionCommand(SourceState& state, SourceContext& context) {
    if (!state.vfwConnected() || !state.source) return;
    state.source->showCompressionDialog();
    context.log.statusLog("Video compression adjusted");
}

// Toggles the overlay. One mode field covers both overlay and preview, so turning the overlay on
// while the preview runs replaces the preview, and its menu check goes with it.
void videoOverlayCommand(SourceState& state, SourceContext& context) {
    if (!state.vfwConnected() || !state.vfwCaps.hasOverlay || !state.source) return;
    if (state.liveVideoMode == liveOverlay) {
        state.source->setLiveVideo(LiveVideoMode::none);
        state.liveVideoMode = liveNone;
        context.log.statusLog("Video overlay disabled");
    } else {
        state.source->setLiveVideo(LiveVideoMode::overlay);
        state.liveVideoMode = liveOverlay;
        context.log.statusLog("Video overlay enabled");
    }
    fitWindow(context);
}

void videoPreviewCommand(SourceState& state, SourceContext& context) {
    // TWAIN has no live mode to toggle: the command opens the source's own window through the hook
    // and returns before the VfW handling.
    if (state.twainConnected()) {
        state.liveVideoMode = liveNone;
        if (context.twainPreview) context.twainPreview();
        context.log.statusLog("Twain preview visited");
        return;
    }
    if (!state.vfwConnected() || !state.source) return;
    if (state.liveVideoMode == livePreview) {
        state.source->setLiveVideo(LiveVideoMode::none);
        state.liveVideoMode = liveNone;
        context.log.statusLog("Video preview disabled");
    } else {
        // The stored interval may have changed since the last preview, so it is handed over before
        // live video starts.
        state.source->setPreviewInterval(state.previewIntervalMs);
        state.source->setLiveVideo(LiveVideoMode::preview);
        state.liveVideoMode = livePreview;
        context.log.statusLog("Video preview enabled");
    }
    fitWindow(context);
}

// Cancelling the dialog leaves both the stored interval and the running preview as they were.
void videoPreviewRateCommand(SourceState& state, SourceContext& context) {
    if (!state.vfwConnected()) return;
    PreviewRateDialog dialog;
    // The stored interval may lie outside the dialog's range, so it is brought within it first:
    // with limits of 25 and 1000 ms, a stored 10 opens as 25 and 5000 as 1000.
    dialog.intervalMs = std::clamp(state.previewIntervalMs, PreviewRateDialog::minIntervalMs,
                                   PreviewRateDialog::maxIntervalMs);
    if (!context.prompts.runDialog(dialog)) return;
    // Clamped again because the dialog's value may have been edited to something out of range.
    state.previewIntervalMs = std::clamp(dialog.intervalMs, PreviewRateDialog::minIntervalMs,
                                         PreviewRateDialog::maxIntervalMs);
    if (!state.source) return;
    // The driver takes a new rate only while the preview is stopped.
    const bool previewing = state.liveVideoMode == livePreview;
    // Stop, set, restart, in that order. A running overlay is not interrupted, and when nothing is
    // previewing the interval is just passed on.
    if (previewing) state.source->setLiveVideo(LiveVideoMode::none);
    state.source->setPreviewInterval(state.previewIntervalMs);
    if (previewing) state.source->setLiveVideo(LiveVideoMode::preview);
}

// Works from the state alone and changes nothing, so it can be asked whenever a menu is drawn. The
// rules mirror the conditions the commands test themselves; index matters just for the two
// numbered connect entries.
SourceCommandState sourceCommandState(const SourceState& state, SourceCommand command, int index) {
    SourceCommandState s;
    const bool vfw = state.vfwConnected() != 0;
    const bool wdm = state.wdmConnected() != 0;
    const bool twain = state.twainConnected() != 0;
    switch (command) {
        case SourceCommand::connectVfw:
            // A connected cooled camera does not disable the entry, since connecting replaces it.
            // With two drivers listed, index 1 shows its name, while index 2 is disabled and reads
            // "Connect &2".
            s.enabled = !vfw && index >= 0 && index < state.vfwDriverCount && !wdm && !twain;
            s.checked = vfw && state.vfwDriverIndex == index;
            s.text = index >= 0 && index < state.vfwDriverCount
                         ? state.vfwDriverNames[static_cast<std::size_t>(index)]
                         : common::format("Connect &%d", index);
            break;
        case SourceCommand::connectWdm: {
            // The range tests come first and guard the array access: index 8 reads slot 7, and
            // index 0 or 9 stops before the lookup.
            const bool exists = index >= 1 && index <= maxWdmDevices &&
                                !state.wdmDeviceNames[static_cast<std::size_t>(index - 1)].empty();
            s.enabled = state.wdmRunning() != 2 && !vfw && !twain && exists;
            s.text = exists ? state.wdmDeviceNames[static_cast<std::size_t>(index - 1)] : "n/a";
            break;
        }
        case SourceCommand::twainDevices:
            s.enabled = !vfw && !wdm && !twain;
            s.text = "Twain devices";
            break;
        case SourceCommand::artemis:
            // Stays enabled while the camera is connected, because running the command again
            // reconnects it.
            s.enabled = !state.artemisConnecting;
            s.checked = state.artemisConnected() != 0;
            s.text = "Artemis";
            break;
        case SourceCommand::indiCamera:
            s.enabled = !state.artemisConnecting;
            s.text = "INDI &camera...";
            break;
        case SourceCommand::disconnect:
            s.enabled = vfw || wdm || twain || state.artemisConnected();
            s.text = "&Disconnect";
            break;
        case SourceCommand::videoSource:
            // Must stay in step with the condition in videoSourceCommand, or the entry would be
            // enabled with nothing to do.
            s.enabled = (vfw && state.vfwCaps.hasSourceDialog) || wdm || state.artemisConnected();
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
            // TWAIN enables the entry because the command opens its preview window, but the check
            // mark is kept for a running VfW preview.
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
