#pragma once
#include <cstdint>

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
};

}  // namespace nj::common
