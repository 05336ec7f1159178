#pragma once
// Settings whose owners (alignment, log combining,
// the WDM source, window) are not built yet.
// They are kept here so that their stored values go back out unchanged.
// Each owner takes its fields over when it arrives.
#include <string>

namespace nj::app::settings {

struct PendingSettings {
    // Alignment.
    bool refineManual = false;
    int cursorType = 0;  // 0 stellar, 1 lunar, 2 planetary

    // Log-exposure combining.
    double highCrossover = 95.0;
    double lowCrossover = 45.0;

    // Capture sources.
    int lastDriver = -1;
    int hollisBrant = 0;  // WDM render mode, set by hand only

    // Main window.
    bool autoCentreOff = false;
    int splashCount = 50;      // set by hand only
    bool nightVision = false;  // kept from run to run
};

}  // namespace nj::app::settings
