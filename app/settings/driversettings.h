#pragma once
// What the user types to reach capture devices that are not found on their
// own (source pipelines offered as WDM devices, the cooled-camera library),
// the video recorder's settings and the simulator's planetary mode.
#include <array>
#include <cstddef>
#include <string>

#include "capture/videorecordcommand.h"
#include "sources/artemislibrary.h"
#include "sources/planetsimulator.h"
#include "sources/wdmdevices.h"

namespace nj::app::settings {

// Pipeline descriptions and library paths are not bounded by the 78
// characters of the older texts; a path can be as long as the system allows.
inline constexpr std::size_t driverTextLimit = 4096;

struct DriverSettings {
    // GStreamer source pipeline descriptions; empty slots offer nothing.
    std::array<std::string, sources::maxWdmSlots> wdmPipelines;
    // A path, or a name looked for on the library path and then beside the program.
    std::string artemisLibrary = sources::defaultArtemisLibrary;
    // The INDI server the camera library talks to, and its camera (empty:
    // the first CCD of the server); chosen in "INDI camera".
    std::string indiServer = sources::defaultIndiServer;
    std::string indiCamera;
    // "Record video...": format, limits, folder and name pattern.
    capture::VideoRecordSettings videoRecord;
    // The sky simulator's planetary mode.
    sources::PlanetParameters planet;
};

}  // namespace nj::app::settings
