/*
 * Gives guiding its relay lines, the shared mount port and the INDI mount. Relay writes first copy
 * the guide settings into the camera port controller, which does the output. The serial port is
 * owned here and lent out as a plain pointer, which stops being valid when the port is closed or
 * reopened.
 */
#include "app/view/viewguideports.h"

#include "guiding/mountsender.h"

namespace nj::app {

void ViewGuidePorts::syncGuideLines() {
    cameraPort_.guide.guidePort = settings_.guideComPort;
    cameraPort_.guide.guideMask = settings_.guideMask();
}

bool ViewGuidePorts::writeRelays(std::uint8_t guideState) {
    // The settings may have changed since the last write; without this the state could go out on
    // the old port or mask.
    syncGuideLines();
    cameraPort_.guide.guideState = guideState;
    return cameraPort_.writeGuidePort();
}

bool ViewGuidePorts::relayAccessNeedsUnlock() {
    return cameraPort_.accessNeedsUnlock(settings_.guideComPort);
}

bool ViewGuidePorts::unlockRelayAccess() {
    return cameraPort_.unlockPortAccess(settings_.guideComPort);
}

// The caller owns the returned port, and the shared one is not touched.
std::unique_ptr<ports::SerialStream> ViewGuidePorts::openSerial(int comNumber) {
    return guiding::openMountPort(comNumber, *mountPorts_, cameraPort_.devicePaths, prompts_, log_);
}

bool ViewGuidePorts::openMountPort(int comNumber) {
    // The old port is closed first so that the same COM number can be opened again. If opening
    // fails, no shared port is left.
    guiding::closeMountPort(mountPort_);
    mountPort_ = openSerial(comNumber);
    return mountPort_ != nullptr;
}

void ViewGuidePorts::closeMountPort() {
    guiding::closeMountPort(mountPort_);
}

guiding::IndiMount* ViewGuidePorts::connectIndiMount() {
    // Null covers both another guide port being chosen and a failed connection; only the latter is
    // logged.
    if (!settings_.indi()) return nullptr;
    if (!indiMount_.connect(settings_.indiMountServer, settings_.indiMountDevice)) {
        log_.statusLog("INDI mount " + settings_.indiMountServer + " did not answer");
        return nullptr;
    }
    return &indiMount_;
}

}  // namespace nj::app
