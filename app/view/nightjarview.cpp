/*
 * Ties the parts of the application together around one host: it constructs them, hands timer
 * ticks and stop keys on to them, and connects or disconnects the camera. Connecting a simulated
 * camera also swaps the camera port for a simulated one and attaches a simulated mount;
 * disconnecting undoes this in the reverse direction. Image, settings and display state are shared
 * among the parts, while the caption is put together from the last file text and the latest
 * capture notice.
 */
#include "app/view/nightjarview.h"

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "app/view/imagerenderer.h"
#include "calibration/capturecalibration.h"
#include "capture/imageops.h"
#include "common/textformat.h"
#include "sources/simulatorsource.h"

namespace nj::app {

namespace {

// Formats the local time to the minute, so a start at 21:07 gives a prefix ending in "-2107-".
// With a four-digit year that is 16 characters and fits the buffer easily.
std::string startTimePrefix(const host::WallTime& now) {
    std::tm local{};
    const std::time_t seconds = now.seconds;
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d-%H%M-", &local);
    return text;
}

// Uses the overload that reports through error instead of throwing, so an unreadable directory
// gives an empty string.
std::string currentDirectory() {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::current_path(error);
    return error ? std::string() : common::withTrailingSeparator(path.string());
}

}  // namespace

// A null io means the system's own V4L2 access; a caller passes another one to replace it. Members
// are initialised in the order the class declares them, not in the order written here, so check
// the declarations before making one depend on another.
CNightjarView::CNightjarView(host::Host& host, std::unique_ptr<sources::V4l2Io> io)
    : capture({.host = host,
               .image = image,
               .settings = captureSettings,
               .longExposure = longExposure,
               .drift = drift,
               .rawMatrix = rawMatrix,
               .hooks = *this}),
      aviCommand(host),
      videoCommand(host, deviceSettings.videoRecord),
      cameraPort(host, longExposure, portFactory),
      remote(remoteContext(host)),
      script(scriptContext(host)),
      indiMount(host, [this] { return escapeCount_; }),
      guidePorts(host, host, guideSettings, cameraPort, simulatedMount_, indiMount),
      autoguider(host, guideSettings, guidePorts),
      host_(host),
      v4l2Io_(io ? std::move(io) : sources::makeSystemV4l2Io()),
      drivers_(sources::listCaptureDrivers(*v4l2Io_), *v4l2Io_, host, host, host),
      settingsStore_(host, passwords_.protector()) {
    sources::fillVfwDriverNames(sourceState, drivers_.entries());
    captureSettings.fileNamePrefix = startTimePrefix(host.wallClock());
    captureSettings.imageDirectory = currentDirectory();
    host_.setTimerListener(this);
    // Messages during a script count as its problems and name its line.
    host_.setMessageListener(&script);
    // The returned bool tells the port whether the text was taken as a notice, which happens only
    // while a capture runs.
    cameraPort.reportWithoutWaiting = [this](const std::string& text) {
        return showCaptureNotice(text);
    };
    videoCommand.sourceLost = [this] { disconnectSource(); };
    registerCommands();
    // Comes last, so the default prefix and directory set above cannot overwrite anything it
    // loads.
    loadSettingsAtStart();
}

CNightjarView::~CNightjarView() {
    // Both listeners are withdrawn first, so the host cannot call into the view or the script
    // while they are being taken down.
    host_.setTimerListener(nullptr);
    host_.setMessageListener(nullptr);
    disconnectSource();
    if (saveSettingsAtExit) settingsStore_.saveSettings(settingsTargets());
    cameraPort.shutdown();
    host_.statusLog("Nightjar stopped");
}

// The first part that returns true claims the tick and the rest do not see it. The order is
// therefore a priority: script, remote, AVI command, and only then the capture.
void CNightjarView::onTimer(int id) {
    if (script.onTimer(id)) return;  // timer 3 while a script waits or is about to start
    if (remote.onTimer(id)) return;
    if (aviCommand.onTimer(id)) return;  // the AVI countdown owns timer 1 while it runs
    // A tick that comes in while a step is still busy is dropped, so steps do not nest.
    if (id == host::captureTimer && !capture.stepBusy) capture.step();
    if (id == host::twainButtonTimer) capture.twainButtonTick();
}

// Any stop key asks the script, capture, AVI command and video to stop. Escape does more: it
// raises the count that indiMount reads, informs remote, stops stacking and plays a sound.
void CNightjarView::onKey(ViewKey key) {
    if (key == ViewKey::escape) ++escapeCount_;
    if (key == ViewKey::escape) remote.onEscape();
    // Only Escape ends a script's timed wait; the other stop keys take
    // effect at its next line.
    script.requestAbort(key == ViewKey::escape);
    capture.requestAbort();
    aviCommand.requestAbort();
    videoCommand.requestStop();
    if (key == ViewKey::escape) stackingStopRequested_ = true;
    if (key == ViewKey::escape) host_.playSound("ding.wav", false);
}

// Passes the source as a function, so it is looked up at each use and a camera connected later is
// seen. That function holds this, so the result must not outlive the view.
ShellView CNightjarView::shell() const {
    return ShellView(
        {.image = image,
         .display = display,
         .capture = capture,
         .aviCommand = aviCommand,
         .script = script,
         .pointer = pointer,
         .captureSettings = captureSettings,
         .starMarkers = starMarkers,
         .alignment = alignment,
         .guideCursor = guideCursor_,
         .autoguider = autoguider,
         .window = window,
         .connectedSource = [this]() -> const sources::FrameSource* { return connectedSource(); }});
}

bool CNightjarView::renderPicture(int redrawHint) {
    return renderImage(display, image, calibration, captureSettings, redrawHint);
}

// Mouse movement matters only while the cursor is being rotated or scaled; other modes ignore it.
void CNightjarView::pointerMoved(int viewX) {
    const int mode = pointer.interactionMode;
    if (mode == host::modeRotateGuideCursor || mode == host::modeScaleGuideCursor)
        guiding::guideCursorMouseMoved(guideCursor_, alignment.cursorRadius, mode, viewX);
}

void CNightjarView::imageClicked() {
    if (calibration::clearStarMarkers(starMarkers)) host_.requestRedraw(host::redrawFull);
}

// -------------------------------------------------------------- sources ---

bool CNightjarView::connectSource(std::unique_ptr<sources::FrameSource> source, int index) {
    // A null source is refused before anything is touched, so the present connection stays.
    if (!source) return false;
    disconnectSource();
    sources::SourceContext context = sourceContext();
    // Replaces the factory by one that hands over the given source, so the normal connect path can
    // be used. It works for one call only, and refers to a local parameter, so context must stay
    // within this function.
    context.createVfw = [&source](int) { return std::move(source); };
    const sources::SourceCommandResult result =
        sources::connectVfwDriver(sourceState, context, index);
    if (result.frameSizeChanged) frameSizeChanged();
    return result.connected;
}

void CNightjarView::disconnectSource() {
    // Makes the call harmless when nothing is connected, as in the destructor.
    if (!sourceState.source) return;
    sources::SourceContext context = sourceContext();
    sources::disconnectSources(sourceState, context);
}

void CNightjarView::afterConnect(sources::FrameSource& source) {
    // Null for a source without a simulated sky, in which case nothing below applies.
    if (sources::SimulatedSky* simulator = source.simulatedSky()) {
        simulator->setPlanet(deviceSettings.planet);
        if (deviceSettings.planet.enabled) {
            // Read after setPlanet, so the window is fitted to the size in force with the planet.
            const sources::FrameSize size = source.frameSize();
            image.imageWidth = size.width;
            image.imageHeight = size.height;
            host_.fitWindowToImage(size.width, size.height);
        }
        // The simulated camera follows whatever camera lines the user sets up.
        cameraPort.releasePorts();
        // The port is set up completely, listener included, before it is moved into portFactory.
        auto port =
            std::make_unique<ports::SimulatedCameraPort>(simulator->camera(), host_, longExposure);
        // The simulated mount's guide relays hang on the guide port's pins.
        port->setParallelListener([this](const std::string& device, std::uint8_t pins) {
            // The settings are read at each change of the pins, so a guide port or pin chosen
            // later takes effect without reconnecting. Changes on a port other than the guide port
            // are ignored.
            if (!guideSettings.parallel()) return;
            if (ports::parallelDevicePath(guideSettings.guideComPort, cameraPort.devicePaths) !=
                device)
                return;
            simulatedMount_.relayPins(pins, {.northBit = guideSettings.northPin,
                                             .southBit = guideSettings.southPin,
                                             .eastBit = guideSettings.eastPin,
                                             .westBit = guideSettings.westPin,
                                             .activeLow = guideSettings.activeLow});
        });
        portFactory.useSimulator(std::move(port));
        attachSimulatedMount(*simulator);
    }
}

void CNightjarView::beforeDisconnect(sources::FrameSource&) {
    detachSimulatedMount();
    // The mount is detached in any case, but the ports are swapped back only if the simulated one
    // is in use.
    if (!portFactory.simulated()) return;
    cameraPort.releasePorts();  // they speak to the simulator going away
    portFactory.useSystem();
}

// A failure is only logged, and the camera stays connected without a mount.
void CNightjarView::attachSimulatedMount(sources::SimulatedSky& simulator) {
    std::string error;
    if (simulatedMount_.attach(simulator, error)) {
        host_.statusLog("Simulated mount on " + simulatedMount_.devicePath() +
                        " (COM port device \"" + simulatedMountDevice + "\")");
    } else {
        host_.statusLog("No simulated mount: " + error);
    }
}

void CNightjarView::detachSimulatedMount() {
    if (!simulatedMount_.attached()) return;
    // The mount goes with the sky it moves, as an unplugged one would.
    if (SimulatedMountPorts::isSimulatedLine(guidePorts.mountPort())) guidePorts.closeMountPort();
    // The commands are counted before detach, while the mount is still attached.
    host_.statusLog("Simulated mount stopped after " +
                    std::to_string(simulatedMount_.commands().size()) + " commands");
    simulatedMount_.detach();
}

// A dark frame must match the image pixel by pixel, so one of the old size is of no use.
void CNightjarView::frameSizeChanged() {
    image.meta.imageValid = false;
    calibration::discardDark(calibration);
}

// The pointer is borrowed from sourceState and ends with the connection; it is null also when a
// source exists but is not connected.
sources::FrameSource* CNightjarView::connectedSource() const {
    const std::unique_ptr<sources::FrameSource>& source = sourceState.source;
    return source && source->isConnected() ? source.get() : nullptr;
}

// -------------------------------------------------------- capture hooks ---

void CNightjarView::layoutWindow() {
    host_.fitWindowToImage(image.imageWidth, image.imageHeight);
}

void CNightjarView::showImage(int redrawHint, bool autoContrast) {
    display.imageChanged(autoContrast);
    host_.requestRedraw(redrawHint);
}

void CNightjarView::showCaptionOnly() {
    display.levelsValid = true;
    host_.requestRedraw(host::redrawCaptionOnly);
}

// Keeps the bare text apart from the notice. With "m42" and the notice "Port busy" the caption is
// "m42  Port busy"; a later "Disk full" gives "m42  Disk full", because showCaptureNotice starts
// again from lastFileText.
void CNightjarView::setCaption(const std::string& text) {
    display.imageCaption = captureNotice_.empty() ? text : text + "  " + captureNotice_;
    lastFileText = text;
}

// A capture must not stop for an answer: a fault it meets is shown under
// the image (and logged by the caller) instead of in a message box.
bool CNightjarView::showCaptureNotice(const std::string& text) {
    // Outside a capture nothing is changed, and false leaves the report to the caller.
    if (!capture.running()) return false;
    captureNotice_ = text;
    // Line breaks become spaces, so the notice stays on one line.
    std::replace(captureNotice_.begin(), captureNotice_.end(), '\n', ' ');
    setCaption(lastFileText);
    host_.requestRedraw(host::redrawCaptionOnly);
    return true;
}

}  // namespace nj::app
