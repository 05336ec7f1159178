#pragma once
// The guide relays on a parallel port and the mount's serial port, which
// autoguiding, the scope pad and scripts share.
#include <cstdint>
#include <memory>

#include "guiding/autoguider.h"
#include "guiding/guidesettings.h"
#include "guiding/indimount.h"
#include "host/prompts.h"
#include "host/statuslog.h"
#include "ports/cameraportcontroller.h"
#include "ports/portfactory.h"
#include "ports/serialstream.h"

namespace nj::app {

class ViewGuidePorts : public guiding::GuidePorts {
  public:
    // mountPorts is where the mount's serial port is opened, indiMount the
    // telescope when the guide port is INDI; every part outlives this.
    ViewGuidePorts(host::Prompts& prompts, host::StatusLogSink& log,
                   const guiding::GuideSettings& settings, ports::CameraPortController& cameraPort,
                   ports::PortFactory& mountPorts, guiding::IndiMount& indiMount)
        : prompts_(prompts),
          log_(log),
          settings_(settings),
          cameraPort_(cameraPort),
          mountPorts_(&mountPorts),
          indiMount_(indiMount) {}
    ViewGuidePorts(const ViewGuidePorts&) = delete;
    ViewGuidePorts& operator=(const ViewGuidePorts&) = delete;

    bool writeRelays(std::uint8_t guideState) override;
    bool relayAccessNeedsUnlock() override;
    bool unlockRelayAccess() override;
    ports::SerialStream* mountPort() override { return mountPort_.get(); }
    bool openMountPort(int comNumber) override;
    void closeMountPort() override;
    guiding::IndiMount* connectIndiMount() override;

    // The port code's copy of the guide lines follows the guide settings.
    void syncGuideLines();
    // COMn opened for the mount without becoming the shared port (the scope
    // pad keeps its own); null, with the message shown, when it fails.
    std::unique_ptr<ports::SerialStream> openSerial(int comNumber);
    // Where the mount's serial port is opened: the system's ports, and the
    // sky simulator's mount for the device "simulator"; tests may put their
    // own in its place.
    ports::PortFactory& mountPorts() const { return *mountPorts_; }
    void setMountPorts(ports::PortFactory& factory) { mountPorts_ = &factory; }

  private:
    host::Prompts& prompts_;
    host::StatusLogSink& log_;
    const guiding::GuideSettings& settings_;
    ports::CameraPortController& cameraPort_;
    ports::PortFactory* mountPorts_;
    std::unique_ptr<ports::SerialStream> mountPort_;
    guiding::IndiMount& indiMount_;
};

}  // namespace nj::app
