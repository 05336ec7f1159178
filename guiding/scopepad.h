#pragma once
// "Scope Pad": north, south, east, west and stop buttons with four speeds
// that move the mount by hand, through its own handle on the serial guide
// port, through the relays of the parallel guide port, or through the
// motion switches of an INDI telescope, which move it while a button is
// held down.
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "guiding/commandsets.h"
#include "guiding/guidesettings.h"
#include "guiding/indimount.h"
#include "guiding/mountsender.h"
#include "host/host.h"
#include "ports/serialstream.h"

namespace nj::guiding {

// What the pad reaches the outside with.
struct ScopePadLinks {
    // Opens COMn (with its messages on failure); null when it did not open.
    std::function<std::unique_ptr<ports::SerialStream>(int comNumber)> openSerial;
    // Claims the parallel guide port unless this run holds it already (with
    // its messages on failure); false when it cannot be had.
    std::function<bool()> claimParallel;
    // Writes one byte to the parallel guide port's data pins.
    std::function<void(std::uint8_t value)> writeParallel;
    // The camera's bits on that port, when it shares it.
    std::uint8_t cameraState = 0;
    std::uint8_t cameraMask = 0;
    bool sharedWithCamera = false;
    // The INDI telescope the settings name, connected unless it is; null
    // when it does not answer.
    std::function<IndiMount*()> connectIndi;
};

class ScopePad {
  public:
    // Bits of padMoving.
    enum Moving : int { movingWest = 1, movingEast = 2, movingSouth = 4, movingNorth = 8 };

    // Opens the pad: with a serial guide port its own handle is opened and
    // the mount stopped; a parallel guide port is claimed, so that the relay
    // buttons reach it.
    ScopePad(host::Host& host, const GuideSettings& settings, ScopePadLinks links);
    // However the pad is dismissed, the mount stops and the port is let go.
    ~ScopePad() { close(); }
    ScopePad(const ScopePad&) = delete;
    ScopePad& operator=(const ScopePad&) = delete;

    void press(Compass direction);
    // The button let go: an INDI telescope stops that axis; serial and
    // relay motions go on until "Stop".
    void release(Compass direction);
    void stopPressed();
    // 0 slowest .. 3 fastest; moving directions are sent again at the new speed.
    void setSpeed(int speed);
    // Stops the mount, flushes and closes the port; later presses do nothing.
    void close();

    int padSpeed() const { return speed_; }
    int padMoving() const { return moving_; }
    std::uint8_t padGuideState() const { return guideState_; }
    bool serialOpen() const { return port_ && port_->isOpen(); }
    // The mount moves only while a button is held (an INDI telescope).
    bool holdToMove() const { return settings_.indi(); }

  private:
    void send(const std::string& commandTemplate);
    void writeRelays();
    // Sends to the INDI telescope and reports it when it does not answer.
    void indiSend(IndiRequest (*request)(IndiTelescope&, Compass, int), Compass direction,
                  int value);

    const GuideSettings settings_;  // the pad's copies
    ScopePadLinks links_;
    MountFaultReporter reporter_;
    PadCommandTable table_;
    std::unique_ptr<ports::SerialStream> port_;
    IndiMount* indi_ = nullptr;
    int speed_ = 0;
    int moving_ = 0;
    std::uint8_t guideState_ = 0;
    bool closed_ = false;
};

// The dialog record: the Qt dialog and the test host press its buttons.
struct ScopePadDialog : host::DialogModel {
    explicit ScopePadDialog(ScopePad& pad) : pad(pad) {}
    ScopePad& pad;
    std::string_view caption() const override { return "Scope Pad"; }
};

}  // namespace nj::guiding
