#pragma once
// The autoguider's settings: the guide port, the image orientation, the
// impulse lengths and unit, the relay pins of a parallel port, the serial
// command set, and the command table built from them.
#include <cstdint>
#include <string>

#include "guiding/commandsets.h"
#include "ports/portnames.h"
#include "sources/artemislibrary.h"

namespace nj::guiding {

struct GuideSettings {
    // 0..5 COM1..COM6, ports::indiGuidePort a telescope of an INDI server,
    // else a parallel port address (888, 956, 632).
    int guideComPort = 1;
    bool guideMirror = false;
    int guideRotation = 0;  // where north lies in the image: 0 up, 1 right, 2 down, 3 left
    int minImpulse = 50;
    int defaultImpulse = 100;
    int maxImpulse = 250;
    bool impulsesInFrames = false;  // lengths count frames, else milliseconds
    bool activeLow = false;         // a relay is pulled by a 0 bit
    int northPin = 7;               // data bit of each relay
    int southPin = 6;
    int eastPin = 5;
    int westPin = 4;
    int serialFormat = formatLx200;
    bool losmandy = false;  // never both axes at once: y first, then x
    // The INDI server ("host:port") and its telescope (empty: the one the
    // server has) when the guide port is INDI.
    std::string indiMountServer = sources::defaultIndiServer;
    std::string indiMountDevice;
    // Built from the fields above, not saved.
    GuideCommandTable guideCommands = loadGuideCommands(formatLx200);

    std::uint8_t guideMask() const {
        return static_cast<std::uint8_t>((1u << (northPin & 7)) | (1u << (southPin & 7)) |
                                         (1u << (eastPin & 7)) | (1u << (westPin & 7)));
    }
    // The relay pattern with no relay pulled.
    std::uint8_t restState() const { return activeLow ? guideMask() : 0; }
    bool parallel() const { return ports::isParallelGuidePort(guideComPort); }
    bool indi() const { return guideComPort == ports::indiGuidePort; }
};

}  // namespace nj::guiding
