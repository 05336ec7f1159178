#pragma once
// The mount of the sky simulator. While the simulator is the connected
// camera a simulated mount is served on a pseudo-terminal and its moves
// shift the simulator's stars; a COM port whose device setting is the word
// "simulator" opens that pseudo-terminal. Every other device path opens the
// system's port as before.
#include <memory>
#include <string>
#include <vector>

#include "guiding/mountsimulator.h"
#include "ports/portfactory.h"
#include "ports/serialdevices.h"
#include "sources/simulatedsky.h"

namespace nj::app {

inline constexpr const char* simulatedMountDevice = ports::simulatorSerialDevice;
// How fast (pixels per second) the simulated mount's slow tracking moves the
// stars, so that guiding has something to do; its guide rate moves them at
// five pixels per second.
inline constexpr double simulatedMountTrackingError = 1.0;

class SimulatedMountPorts : public ports::PortFactory {
  public:
    explicit SimulatedMountPorts(ports::PortFactory& system) : system_(system) {}
    ~SimulatedMountPorts() override;
    SimulatedMountPorts(const SimulatedMountPorts&) = delete;
    SimulatedMountPorts& operator=(const SimulatedMountPorts&) = delete;

    // Starts a new mount on a pseudo-terminal and points the sky at it; the
    // sky must stay until detach(). False when the system gave no
    // pseudo-terminal (the reason in error).
    bool attach(sources::SimulatedSky& sky, std::string& error);
    // Takes the mount off the sky and stops serving it; a port still open on
    // it reads nothing from then on.
    void detach();
    bool attached() const { return line_ != nullptr; }
    // The pseudo-terminal while attached.
    std::string devicePath() const;
    // The parallel port's data pins reach the mount's guide relays, wired as
    // given, at the sky's present time; nothing while detached.
    void relayPins(std::uint8_t pins, const guiding::RelayWiring& wiring);
    // The mount's commands, in the template notation, so far.
    std::vector<std::string> commands() const;

    std::unique_ptr<ports::ParallelPort> openParallel(const std::string& device) override {
        return system_.openParallel(device);
    }
    ports::SerialOpenResult openSerial(const std::string& device) override;

    // Whether this port is one opened on the simulated mount.
    static bool isSimulatedLine(const ports::SerialStream* port);

  private:
    struct Line;
    ports::PortFactory& system_;
    std::shared_ptr<Line> line_;
};

}  // namespace nj::app
