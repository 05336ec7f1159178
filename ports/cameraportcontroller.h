#pragma once
// The ports of the running program: the parallel ports it has claimed (the
// camera's and the guider's, shared when they are the same port) and the
// camera's serial port. The view owns one and forwards the capture hooks.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "common/longexposuresettings.h"
#include "host/host.h"
#include "ports/parallelport.h"
#include "ports/portbits.h"
#include "ports/portfactory.h"
#include "ports/portnames.h"
#include "ports/serialdevicesdialog.h"
#include "ports/serialstream.h"

namespace nj::ports {

// The help page shown when a parallel port cannot be claimed.
inline constexpr const char* portAccessHelpTopic = "ports.html";

class CameraPortController {
  public:
    CameraPortController(host::Host& host, common::LongExposureSettings& settings,
                         PortFactory& factory);
    ~CameraPortController();
    CameraPortController(const CameraPortController&) = delete;
    CameraPortController& operator=(const CameraPortController&) = delete;

    PortDevicePaths devicePaths;
    // What the "Serial devices" dialog offers as present (the machine's
    // devices when empty).
    SerialDeviceLister serialDeviceLister;
    // The devices behind the COM numbers, for the dialogs that choose one.
    SerialDeviceChoice serialDeviceChoice();
    GuideLines guide;
    std::uint8_t cameraState = 0;  // the pattern last requested for the camera
    std::uint8_t cameraMask = 0;
    // Opens a help page by name; the window program sets it.
    std::function<void(const std::string&)> openHelp;
    // Shows a port fault without stopping for an answer (while a capture
    // runs); false when it did not, and a message box is shown instead.
    std::function<bool(const std::string&)> reportWithoutWaiting;
    // How long a claim waits for another program to let go of a parallel port.
    static constexpr int claimLimitMs = 3000;

    // --- the two capture hooks --------------------------------------------
    // Camera state := pattern, then it goes to the camera's parallel port.
    void writeCameraPort(std::uint8_t pattern);
    void setCameraSerialLines(std::uint8_t pattern);

    // --- port helpers -----------------------------------------------------
    // One byte to a parallel port; on the guide port the camera and guide
    // bits are merged and pattern is ignored. Without access it does nothing.
    void writePort(int port, std::uint8_t pattern);
    // The guide relays (guide.guideState, merged with the camera bits) to the
    // guide's parallel port. False when the port failed; it is then let go of
    // (claimed again on the next unlock) and the guider reports it. Without
    // access nothing is written and it counts as done.
    bool writeGuidePort();
    // One byte as it is to a parallel port this program holds (the scope
    // pad's relays); nothing without access, a failure is logged.
    void writeParallelByte(int port, std::uint8_t value);
    // Whether the parallel port at this address has not been claimed yet.
    bool accessNeedsUnlock(int port) const;
    // Claims the port; on failure shows the message, opens the help page and
    // logs, and a later call tries again.
    bool unlockPortAccess(int port);

    // The camera's serial port (COMn); an open one is flushed and closed first.
    bool openSerialPort(int comNumber);
    void closeSerialPort();
    bool serialPortOpen() const;
    // The lines of the camera's serial port; nothing without an open port.
    void setSerialLines(std::uint8_t pattern);
    SerialStream* cameraSerial() { return serial_.get(); }

    void recomputeCameraMask() { cameraMask = cameraMaskOf(settings_); }
    // At program end: flushes and closes the camera's serial port.
    void shutdown() { closeSerialPort(); }
    // Lets go of every port, parallel and serial, as when the device behind
    // them goes away; the next write claims its port again.
    void releasePorts();

  private:
    std::string parallelName(int address) const;
    ParallelPort* claimedPort(int address);
    bool claimWithinLimit(ParallelPort& port);
    // A port that worked has failed: reported once, control off, port dropped.
    void portFault(const std::string& name, const std::string& reason);

    host::Host& host_;
    common::LongExposureSettings& settings_;
    PortFactory& factory_;
    std::map<int, std::unique_ptr<ParallelPort>> parallel_;
    std::unique_ptr<SerialStream> serial_;
    bool faultReported_ = false;
};

}  // namespace nj::ports
