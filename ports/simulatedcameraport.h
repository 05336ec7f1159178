#pragma once
// The camera control lines of the sky simulator: a port factory whose
// parallel and serial ports feed the lines to a simulated modified webcam.
// The camera integrates while its lines hold the integration pattern; the
// frames after that carry an exposure as long as the pattern was held. A
// cycle that starts from the rest state without holding the integration
// pattern (wrong wiring, wrong settings) gives plain video frames.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/exposurecamera.h"
#include "common/longexposuresettings.h"
#include "host/clocks.h"
#include "ports/portfactory.h"

namespace nj::ports {

class SimulatedCameraPort : public PortFactory {
  public:
    // wiring says which patterns the simulated camera obeys; it is read at
    // every line change, so passing the program's own settings makes the
    // camera follow any setup. All three must outlive the ports handed out.
    SimulatedCameraPort(common::ExposureCamera& camera, host::Clocks& clocks,
                        const common::LongExposureSettings& wiring);

    std::unique_ptr<ParallelPort> openParallel(const std::string& device) override;
    SerialOpenResult openSerial(const std::string& device) override;

    // The pins changed; only the bits in lineBits are wired to this camera.
    void linesChanged(std::uint8_t pins, std::uint8_t lineBits);
    // Every byte written to a simulated parallel port also goes here, with
    // the device the port was opened as: the guide relays of a simulated
    // mount hang on the data pins of the guide port.
    using ParallelListener = std::function<void(const std::string& device, std::uint8_t pins)>;
    void setParallelListener(ParallelListener listener) { parallelListener_ = std::move(listener); }
    void parallelWritten(const std::string& device, std::uint8_t pins);

    double videoExposureSeconds() const { return videoExposureSeconds_; }

  private:
    std::uint8_t wiredMask(std::uint8_t lineBits) const;

    common::ExposureCamera& camera_;
    host::Clocks& clocks_;
    const common::LongExposureSettings& wiring_;
    double videoExposureSeconds_;
    ParallelListener parallelListener_;
    std::optional<std::uint8_t> lines_;  // unknown until first set
    std::int64_t heldSinceMs_ = 0;
};

}  // namespace nj::ports
