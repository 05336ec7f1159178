/*
 * Turns writes to simulated ports into exposure times of a simulated camera. Parallel bytes and
 * serial line changes both end in linesChanged, which masks them to the wired pins and times how
 * long each pattern is held. All ports handed out share that one line state and keep a reference
 * to the factory.
 */
#include "ports/simulatedcameraport.h"

#include "ports/portbits.h"

namespace nj::ports {

namespace {

class SimulatedParallel : public ParallelPort {
  public:
    SimulatedParallel(SimulatedCameraPort& camera, std::string device)
        : camera_(camera), device_(std::move(device)) {}
    bool claim() override { return true; }
    bool claimed() const override { return true; }
    bool writeData(std::uint8_t value) override {
        camera_.parallelWritten(device_, value);
        return true;
    }
    std::string lastError() const override { return {}; }

  private:
    SimulatedCameraPort& camera_;
    std::string device_;
};

// The camera says nothing back; bytes written to it are dropped.
class SimulatedSerial : public SerialStream {
  public:
    explicit SimulatedSerial(SimulatedCameraPort& camera) : camera_(camera) {}
    bool isOpen() const override { return open_; }
    bool write(std::span<const std::uint8_t>) override { return open_; }
    int read(std::span<std::uint8_t>) override { return open_ ? 0 : -1; }
    void setReadTimeouts(const ReadTimeouts&) override {}
    void flush() override {}
    bool setDtr(bool on) override { return setLine(0x01, on); }
    bool setRts(bool on) override { return setLine(0x02, on); }
    void close() override { open_ = false; }
    std::string lastError() const override { return {}; }

  private:
    bool setLine(std::uint8_t bit, bool on) {
        if (!open_) return false;
        // Keeps the other line's bit, so DTR on and then RTS on reports 0x01, then 0x03; the
        // camera sees the step between.
        lines_ = static_cast<std::uint8_t>(on ? lines_ | bit : lines_ & ~bit);
        camera_.linesChanged(lines_, 0x03);
        return true;
    }

    SimulatedCameraPort& camera_;
    std::uint8_t lines_ = 0;
    bool open_ = true;
};

}  // namespace

// The video exposure is sampled once here, so the camera must still have its plain video setting
// at this point.
SimulatedCameraPort::SimulatedCameraPort(common::ExposureCamera& camera, host::Clocks& clocks,
                                         const common::LongExposureSettings& wiring)
    : camera_(camera),
      clocks_(clocks),
      wiring_(wiring),
      videoExposureSeconds_(camera.exposureSeconds()) {}

std::unique_ptr<ParallelPort> SimulatedCameraPort::openParallel(const std::string& device) {
    return std::make_unique<SimulatedParallel>(*this, device);
}

SerialOpenResult SimulatedCameraPort::openSerial(const std::string&) {
    SerialOpenResult result;
    result.stream = std::make_unique<SimulatedSerial>(*this);
    return result;
}

std::uint8_t SimulatedCameraPort::wiredMask(std::uint8_t lineBits) const {
    // Only the pins that camera control drives; guide relays on a shared
    // parallel port do not reach the camera.
    const std::uint8_t camera = cameraMaskOf(wiring_);
    // A camera mask of 0 counts as all pins. If the mask shares no bit with the port, all its
    // lines are used: 0xF0 on a serial port (0x03) gives 0, hence 0x03.
    const std::uint8_t mask = static_cast<std::uint8_t>((camera ? camera : 0xFF) & lineBits);
    return mask ? mask : lineBits;
}

void SimulatedCameraPort::parallelWritten(const std::string& device, std::uint8_t pins) {
    linesChanged(pins, 0xFF);
    if (parallelListener_) parallelListener_(device, pins);
}

void SimulatedCameraPort::linesChanged(std::uint8_t pins, std::uint8_t lineBits) {
    const std::uint8_t mask = wiredMask(lineBits);
    const std::uint8_t next = pins & mask;
    // Rewriting the same pattern must not restart the hold time.
    if (lines_ && *lines_ == next) return;

    const std::int64_t now = clocks_.processClockMs();
    const std::uint8_t integration = wiring_.integrationState & mask;
    // Judges the pattern being left, not the new one; lines not yet set count as rest.
    const bool atRest = !lines_ || *lines_ == (wiring_.quiescentState & mask) ||
                        *lines_ == (wiring_.disabledState & mask);
    // If integration and rest look alike under the mask, rest wins and no long exposure results.
    if (lines_ && *lines_ == integration && !atRest) {
        // Lines passing through the pattern on their way elsewhere expose nothing.
        const std::int64_t heldMs = now - heldSinceMs_;
        // Integration entered at 1000 ms and left at 11000 ms gives 10.0 s, which stays set until
        // the lines next leave rest.
        if (heldMs > 0) camera_.setExposureSeconds(heldMs / 1000.0);
    } else if (atRest) {
        // A new cycle: until the camera integrates it delivers video frames.
        camera_.setExposureSeconds(videoExposureSeconds_);
    }
    lines_ = next;
    heldSinceMs_ = now;
}

}  // namespace nj::ports
