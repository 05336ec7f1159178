/*
 * Serves a simulated mount on a pseudo-terminal and ties it to the simulated sky. attach starts
 * the peer and gives the sky a hook that asks the mount for its offset at a given time; serial
 * writes and relay pins reach the mount stamped with the sky's clock. The mount, peer and stamp
 * live in one shared Line, which open ports hold too, so detach can cut the sky off while a port
 * is still open.
 */
#include "app/view/simulatedmount.h"

#include <atomic>

#include "guiding/mountsimulator.h"
#include "guiding/ptymountline.h"
#include "guiding/ptymountpeer.h"

namespace nj::app {

// The mount, the time its bytes are stamped with and the pseudo-terminal
// serving it; shared with the ports opened on it so that none outlives it.
struct SimulatedMountPorts::Line {
    explicit Line(sources::SimulatedSky& source)
        : mount(guiding::MountSimulatorOptions{.trackingErrorPixelsPerSecond =
                                                   simulatedMountTrackingError}),
          sky(&source) {}
    guiding::MountSimulator mount;
    // The sky's time when the program last wrote: bytes arrive at the mount
    // then, whatever the peer thread's own timing.
    std::atomic<double> stamp{0.0};
    // Null once the sky has gone; only the program's thread uses it.
    sources::SimulatedSky* sky;
    // Declared last so that it is destroyed first, while the mount and the stamp it uses still
    // exist.
    std::unique_ptr<guiding::PtyMountPeer> peer;
};

SimulatedMountPorts::~SimulatedMountPorts() {
    // The sky's hook holds a plain pointer to the peer and must be gone before the peer is.
    detach();
}

bool SimulatedMountPorts::attach(sources::SimulatedSky& sky, std::string& error) {
    // A previous mount is dropped first, so a failed start leaves nothing attached.
    detach();
    auto line = std::make_shared<Line>(sky);
    // The peer's clock callback takes a plain pointer. A shared one would make the line own itself
    // through its peer and never be freed.
    Line* raw = line.get();
    line->peer =
        std::make_unique<guiding::PtyMountPeer>(line->mount, [raw] { return raw->stamp.load(); });
    if (!line->peer->start()) {
        error = line->peer->lastError();
        return false;
    }
    guiding::PtyMountPeer* peer = line->peer.get();
    sky.setPointingHook([peer](double t) {
        return peer->withMount([t](guiding::MountSimulator& m) { return m.offsetAt(t); });
    });
    // Stored only after the peer has started, so a non-null line_ means a served mount.
    line_ = std::move(line);
    return true;
}

void SimulatedMountPorts::detach() {
    if (!line_) return;
    // The hook goes first, since it points into the peer. Clearing sky then tells ports still open
    // that there is no clock left, and the line itself lasts until the last of them closes.
    if (line_->sky) line_->sky->setPointingHook({});
    line_->sky = nullptr;
    line_.reset();
}

std::string SimulatedMountPorts::devicePath() const {
    return line_ ? line_->peer->devicePath() : std::string();
}

void SimulatedMountPorts::relayPins(std::uint8_t pins, const guiding::RelayWiring& wiring) {
    if (!line_ || !line_->sky) return;
    const double at = line_->sky->elapsedSeconds();
    line_->peer->withMount([&](guiding::MountSimulator& m) {
        m.relayPins(pins, wiring, at);
        return 0;
    });
}

std::vector<std::string> SimulatedMountPorts::commands() const {
    if (!line_) return {};
    return line_->peer->withMount([](guiding::MountSimulator& m) { return m.commands(); });
}

ports::SerialOpenResult SimulatedMountPorts::openSerial(const std::string& device) {
    // Only the exact device word selects the simulated mount; other names go to the system's ports
    // unchanged.
    if (device != simulatedMountDevice) return system_.openSerial(device);
    if (!line_) {
        ports::SerialOpenResult refused;
        refused.error = ports::SerialOpenError::openFailed;
        refused.detail = std::string(simulatedMountDevice) +
                         ": the simulated mount runs only while the sky simulator is connected";
        return refused;
    }
    ports::SerialOpenResult opened = system_.openSerial(line_->peer->devicePath());
    if (opened.stream) {
        Line* line = line_.get();
        // The wrapper gets line_ as shared owner, which keeps the peer and the plain pointer in
        // the callback valid after detach.
        opened.stream = std::make_unique<guiding::PtyMountLine>(
            std::move(opened.stream), *line->peer,
            [line] {
                // After detach the sky is null and the stamp keeps its last value.
                if (line->sky) line->stamp = line->sky->elapsedSeconds();
            },
            line_);
    }
    return opened;
}

bool SimulatedMountPorts::isSimulatedLine(const ports::SerialStream* port) {
    return port && port->simulatedMount();
}

}  // namespace nj::app
