// The autoguider, the scope pad and the guide cursor wired to the view's
// ports, image and commands.
#include "app/view/nightjarview.h"
#include "guiding/guidingcommands.h"
#include "guiding/mountsender.h"

namespace nj::app {

void CNightjarView::guideImageStep() {
    autoguider.guideImageStep(image, darkForMatching(), captureSettings.framesPerImage);
}

void CNightjarView::syncGuideLines() {
    cameraPort.guide.guidePort = guideSettings.guideComPort;
    cameraPort.guide.guideMask = guideSettings.guideMask();
}

bool CNightjarView::writeRelays(std::uint8_t guideState) {
    syncGuideLines();
    cameraPort.guide.guideState = guideState;
    return cameraPort.writeGuidePort();
}

bool CNightjarView::relayAccessNeedsUnlock() {
    return cameraPort.accessNeedsUnlock(guideSettings.guideComPort);
}

bool CNightjarView::unlockRelayAccess() {
    return cameraPort.unlockPortAccess(guideSettings.guideComPort);
}

bool CNightjarView::openMountPort(int comNumber) {
    guiding::closeMountPort(scopePort);
    scopePort =
        guiding::openMountPort(comNumber, *mountPorts, cameraPort.devicePaths, host_, host_);
    return scopePort != nullptr;
}

void CNightjarView::closeMountPort() {
    guiding::closeMountPort(scopePort);
}

guiding::IndiMount* CNightjarView::connectIndiMount() {
    if (!guideSettings.indi()) return nullptr;
    if (!indiMount.connect(guideSettings.indiMountServer, guideSettings.indiMountDevice)) {
        host_.statusLog("INDI mount " + guideSettings.indiMountServer + " did not answer");
        return nullptr;
    }
    return &indiMount;
}

void CNightjarView::registerGuidingCommands() {
    autoguider.showWithoutWaiting = [this](const std::string& text) {
        return showCaptureNotice(text);
    };
    guiding::GuidingCommandContext context{.host = host_,
                                           .settings = guideSettings,
                                           .autoguider = autoguider,
                                           .cursor = guideCursor,
                                           .interactionMode = pointer.interactionMode};
    context.cameraPort = [this] { return longExposure.cameraPort; };
    context.cameraMask = [this] { return cameraPort.cameraMask; };
    context.setupChanged = [this] {
        syncGuideLines();
        cameraPort.guide.guideState = autoguider.state.guideState;
    };
    context.padLinks = [this] {
        guiding::ScopePadLinks links;
        links.openSerial = [this](int comNumber) {
            return guiding::openMountPort(comNumber, *mountPorts, cameraPort.devicePaths, host_,
                                          host_);
        };
        links.claimParallel = [this] {
            return cameraPort.unlockPortAccess(guideSettings.guideComPort);
        };
        links.writeParallel = [this](std::uint8_t value) {
            cameraPort.writeParallelByte(guideSettings.guideComPort, value);
        };
        links.connectIndi = [this] { return connectIndiMount(); };
        links.cameraState = cameraPort.cameraState;
        links.cameraMask = cameraPort.cameraMask;
        links.sharedWithCamera =
            ports::sameParallelPort(longExposure.cameraPort, guideSettings.guideComPort);
        return links;
    };
    context.serialDevices = cameraPort.serialDeviceChoice();
    context.listTelescopes = [this](const std::string& server, std::vector<std::string>& names) {
        return guiding::listIndiTelescopes(host_, server, names);
    };
    guiding::registerGuidingCommands(commands_, context);
}

}  // namespace nj::app
