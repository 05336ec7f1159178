#pragma once
#include <cstdint>
#include <string>

namespace nj::common {

enum class CaptureMethod : int { clipboard = 0, scratchFile = 1, aviFile = 2 };
enum class AutoContrastMode : int { none = 0, last = 1, all = 2 };

// Whether images are in colour is kept by the working image itself
// (WorkingImage::colourImages), which every reader and writer consults.
struct CaptureSettings {
    int framesPerImage = 1;  // 1..9000
    int totalImages = 1;     // 1..1200
    std::string fileNamePrefix;
    std::string imageDirectory;
    bool saveFits = true;
    bool saveAvi = false;
    bool displayDuringCapture = true;
    int timeLapseMs = 0;
    AutoContrastMode autoContrastMode = AutoContrastMode::none;
    double blackFraction = 0.1;
    double whiteFraction = 0.999;
    bool autoAddAligned = false;
    bool autoAddFixed = false;
    bool focusAid = false;
    bool rawColour = false;
    CaptureMethod captureMethod = CaptureMethod::scratchFile;
    bool debugWdmCapture = false;
    int fileNumber = 0;
};

// Ensures a directory text ends in the path separator.
std::string withTrailingSeparator(std::string directory);

}  // namespace nj::common
