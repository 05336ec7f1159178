#pragma once
#include <cstdint>
#include <string>

namespace nj::common {

struct LongExposureSettings {
    bool parallelControl = false;
    bool serialControl = false;
    int cameraPort = 0;  // port encoding of the port layer
    std::uint8_t integrationState = 0;
    std::uint8_t finaleState = 4;
    std::uint8_t postState = 7;
    std::uint8_t quiescentState = 7;
    std::uint8_t disabledState = 15;
    int exposureMs = 10000;
    int finaleMs = 10;
    int postMs = 10;
    bool logExposures = false;
    int logMaxMs = 16000;     // 1..300000
    int logSteps = 4;         // 1..10
    int logProportional = 1;  // 0 single exposure per step, 1 proportional

    // The SAC8 camera read through a TWAIN (SANE) source.
    bool sac8AmpOff = false;              // "Amp off during exposure"
    bool sac8HighResolution = false;      // "High resolution mode": two fields per frame
    bool sac8AlternateInterlace = false;  // "Alternate interlace": the fields swap rows
    bool sac8MatchFields = false;         // "Match odd/even fields"
    // Title of the source's acquisition window whose capture button is
    // pressed; SANE sources have no such window, the title is kept as set.
    std::string twainWindowTitle = "Hauppauge WinTV USB Pro Capture";
};

}  // namespace nj::common
