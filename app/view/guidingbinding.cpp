// The autoguider, the scope pad and the guide cursor wired to the view's
// ports, image and commands.
#include "app/view/nightjarview.h"
#include "guiding/guidingcommands.h"

namespace nj::app {

void CNightjarView::guideImageStep() {
    autoguider.guideImageStep(image, darkForMatching(), captureSettings.framesPerImage);
}

// The callbacks set here reach the view through this, so the commands must not run once the view
// is gone.
void CNightjarView::registerGuidingCommands() {
    autoguider.showWithoutWaiting = [this](const std::string& text) {
        return showCaptureNotice(text);
    };
    guiding::GuidingCommandContext context{.host = host_,
                                           .settings = guideSettings,
                                           .autoguider = autoguider,
                                           .cursor = guideCursor_,
                                           .interactionMode = pointer.interactionMode};
    // Port and mask are passed as functions so that the commands see the values in force when they
    // run, not those at registration.
    context.cameraPort = [this] { return longExposure.cameraPort; };
    context.cameraMask = [this] { return cameraPort.cameraMask; };
    // The camera port keeps its own copy of the guide state, which would go stale if this were not
    // called after a setup change.
    context.setupChanged = [this] {
        guidePorts.syncGuideLines();
        cameraPort.guide.guideState = autoguider.state.guideState;
    };
    context.padLinks = [this] {
        guiding::ScopePadLinks links;
        links.openSerial = [this](int comNumber) { return guidePorts.openSerial(comNumber); };
        // Claiming and writing each read guideComPort when called, so both must happen under the
        // same port setting.
        links.claimParallel = [this] {
            return cameraPort.unlockPortAccess(guideSettings.guideComPort);
        };
        links.writeParallel = [this](std::uint8_t value) {
            cameraPort.writeParallelByte(guideSettings.guideComPort, value);
        };
        links.connectIndi = [this] { return guidePorts.connectIndiMount(); };
        links.cameraState = cameraPort.cameraState;
        links.cameraMask = cameraPort.cameraMask;
        // Worked out when the links are built; after a change of either port they have to be built
        // again.
        links.sharedWithCamera =
            ports::sameParallelPort(longExposure.cameraPort, guideSettings.guideComPort);
        return links;
    };
    // Unlike the callbacks around it, serialDeviceChoice is called once, at registration.
    context.serialDevices = cameraPort.serialDeviceChoice();
    context.listTelescopes = [this](const std::string& server, std::vector<std::string>& names) {
        return guiding::listIndiTelescopes(host_, server, names);
    };
    guiding::registerGuidingCommands(commands_, context);
}

}  // namespace nj::app
