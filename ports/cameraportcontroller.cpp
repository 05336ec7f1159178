/*
 * Claims the ports that drive the camera and the guider, puts patterns on them, and switches long
 * exposure control off when a camera port fails. Claimed parallel ports stay in parallel_ by
 * address and are dropped after a failed write, so that the next claim opens them afresh. Camera
 * and guider may share one port; cameraState and guide.guideState hold the latest pattern of each,
 * and either side's write sends both merged. Camera faults end in portFault, guider faults only in
 * the log.
 */
#include "ports/cameraportcontroller.h"

#include "common/textformat.h"
#include "ports/serialport.h"

namespace nj::ports {

namespace {

constexpr int claimRetryMs = 100;

}  // namespace

SerialDeviceChoice CameraPortController::serialDeviceChoice() {
    return ports::serialDeviceChoice(devicePaths, host_, serialDeviceLister);
}

CameraPortController::CameraPortController(host::Host& host, common::LongExposureSettings& settings,
                                           PortFactory& factory)
    : host_(host), settings_(settings), factory_(factory) {
    recomputeCameraMask();
}

CameraPortController::~CameraPortController() = default;

// Falls back to the address in hex when no device path is known, so 888 gives "parallel port
// 0378".
std::string CameraPortController::parallelName(int address) const {
    if (auto device = parallelDevicePath(address, devicePaths)) return *device;
    return common::format("parallel port %04X", static_cast<unsigned>(address));
}

// Null covers both a port that was not opened and one that is not claimed. The pointer belongs to
// parallel_ and dies with its entry there.
ParallelPort* CameraPortController::claimedPort(int address) {
    auto it = parallel_.find(address);
    return it != parallel_.end() && it->second->claimed() ? it->second.get() : nullptr;
}

bool CameraPortController::accessNeedsUnlock(int port) const {
    auto it = parallel_.find(port);
    return it == parallel_.end() || !it->second->claimed();
}

bool CameraPortController::unlockPortAccess(int port) {
    if (!isParallelCameraPort(port)) return false;
    // A port already claimed succeeds without a new log line.
    if (!accessNeedsUnlock(port)) return true;
    const std::string name = parallelName(port);
    bool ok = false;
    if (auto device = parallelDevicePath(port, devicePaths)) {
        // slot refers into the map, so lastError() has to be read before the erase below destroys
        // the port.
        std::unique_ptr<ParallelPort>& slot = parallel_[port];
        if (!slot) slot = factory_.openParallel(*device);
        ok = claimWithinLimit(*slot);
        if (!ok && slot->busy()) host_.statusLog(slot->lastError());
        if (!ok) parallel_.erase(port);  // opened afresh next time
    }
    if (!ok) {
        host_.message("Couldn't access " + name + " device driver");
        if (openHelp) openHelp(portAccessHelpTopic);
        host_.statusLog(name + " not OK");
        return false;
    }
    // Lets portFault tell the user again if this newly claimed port fails later.
    faultReported_ = false;
    host_.statusLog(name + " OK");
    return true;
}

// Another program may hold the port for a moment: try again for a while,
// keeping the window alive in between.
bool CameraPortController::claimWithinLimit(ParallelPort& port) {
    // The first attempt is made whatever the limit, and only a busy port is tried again; another
    // kind of failure returns at once. The limit is checked before each pause, so the last pause
    // can run past it.
    const std::int64_t giveUp = host_.processClockMs() + claimLimitMs;
    bool ok = port.claim();
    while (!ok && port.busy() && host_.processClockMs() < giveUp) {
        host_.pumpMessagesUntil(host_.processClockMs() + claimRetryMs);
        ok = port.claim();
    }
    return ok;
}

// On a port shared with the guider the byte is built from cameraState and pattern is not used, so
// the caller must store the pattern in cameraState first, as writeCameraPort does.
void CameraPortController::writePort(int port, std::uint8_t pattern) {
    ParallelPort* target = claimedPort(port);
    if (!target) return;  // no access: writes are ignored
    const std::uint8_t value =
        sameParallelPort(port, guide.guidePort)
            ? sharedPortByte(cameraState, cameraMask, guide.guideState, guide.guideMask)
            : pattern;
    if (!target->writeData(value)) {
        // The erase destroys target, so its error text is copied beforehand.
        const std::string reason = target->lastError();
        parallel_.erase(port);
        portFault(parallelName(port), reason);
    }
}

bool CameraPortController::writeGuidePort() {
    const int port = guide.guidePort;
    ParallelPort* target = isParallelGuidePort(port) ? claimedPort(port) : nullptr;
    // Having no claimed port to write to does not count as a failure; false is kept for a write
    // that went wrong.
    if (!target) return true;
    // On a port of its own the guider owns every pin.
    const std::uint8_t value =
        sameParallelPort(settings_.cameraPort, port)
            ? sharedPortByte(cameraState, cameraMask, guide.guideState, guide.guideMask)
            : guide.guideState;
    if (target->writeData(value)) return true;
    host_.statusLog("Guide port " + parallelName(port) + " failed: " + target->lastError());
    // The control settings stay as they are. If this is also the camera's port and parallelControl
    // is on, the next writeCameraPort claims it again.
    parallel_.erase(port);
    return false;
}

// Sends the byte as given, without merging in the camera or guider state, and reports a failure
// only in the log.
void CameraPortController::writeParallelByte(int port, std::uint8_t value) {
    ParallelPort* target = claimedPort(port);
    if (!target || target->writeData(value)) return;
    host_.statusLog("Parallel port " + parallelName(port) + " failed: " + target->lastError());
    parallel_.erase(port);
}

void CameraPortController::writeCameraPort(std::uint8_t pattern) {
    // Stored before the port is checked, so that a later guider write on a shared port carries the
    // current camera pattern.
    cameraState = pattern;
    const int port = settings_.cameraPort;
    if (!isParallelCameraPort(port)) return;
    // Control may have been switched on without the port being claimed in
    // this run (settings from a configuration file): claim it now, once.
    if (settings_.parallelControl && accessNeedsUnlock(port) && !unlockPortAccess(port)) {
        // Without this, each later pattern would wait for the port and show the message again.
        settings_.parallelControl = false;
        return;
    }
    writePort(port, pattern);
}

// The pattern is remembered even when no serial port is open and setSerialLines does nothing.
void CameraPortController::setCameraSerialLines(std::uint8_t pattern) {
    cameraState = pattern;
    setSerialLines(pattern);
}

bool CameraPortController::openSerialPort(int comNumber) {
    // The old port is closed first, so the same device can be opened again. If opening then fails,
    // no serial port is left.
    closeSerialPort();
    serial_ = ports::openSerialPort(comNumber, factory_, devicePaths, host_, host_);
    if (serial_) faultReported_ = false;
    return serial_ != nullptr;
}

// The settings are not changed, so with parallelControl still on the next writeCameraPort claims
// its port again.
void CameraPortController::releasePorts() {
    closeSerialPort();
    parallel_.clear();
}

void CameraPortController::closeSerialPort() {
    ports::closeSerialPort(serial_);
}

bool CameraPortController::serialPortOpen() const {
    return serial_ && serial_->isOpen();
}

void CameraPortController::setSerialLines(std::uint8_t pattern) {
    if (!serialPortOpen()) return;
    if (!ports::setSerialLines(serial_.get(), pattern)) {
        // The text is copied while the port still exists, because reset() destroys it and
        // portFault needs the reason afterwards.
        const std::string reason = serial_->lastError();
        serial_->close();
        serial_.reset();
        portFault(serialDevicePath(cameraComNumber(settings_.cameraPort), devicePaths)
                      .value_or("serial port"),
                  reason);
    }
}

void CameraPortController::portFault(const std::string& name, const std::string& reason) {
    // The capture goes on with plain frames; the user hears of it once.
    const bool wasOn = settings_.parallelControl || settings_.serialControl;
    // Both settings go off on every fault, including those that are no longer reported.
    // faultReported_ is cleared when a port is next claimed or opened successfully.
    settings_.parallelControl = false;
    settings_.serialControl = false;
    if (faultReported_) return;
    faultReported_ = true;
    host_.statusLog("Camera port " + name + " failed: " + reason);
    const std::string text = "The camera control port " + name + " stopped working (" + reason +
                             ").\n" +
                             (wasOn ? "Long exposure control has been switched off."
                                    : "Check the port and set up long exposures again.");
    // host_.message is used when reportWithoutWaiting is not set or returns false.
    if (!reportWithoutWaiting || !reportWithoutWaiting(text)) host_.message(text);
}

}  // namespace nj::ports
