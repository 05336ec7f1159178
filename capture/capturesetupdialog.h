#pragma once
// "Skyreel setup": every capture setting as a field, preset from the
// records, with the buttons that open the directory choice and the two
// sub-dialogs. Nothing is stored until the dialog is confirmed.
#include <array>
#include <string>
#include <string_view>

#include "capture/demosaic.h"
#include "common/capturesettings.h"
#include "host/prompts.h"
#include "imagefiles/workingimage.h"

namespace nj::capture {

inline constexpr const char* imageDirectoryTitle = "Choose the directory for image saving";
inline constexpr const char* imageDirectoryFilter = "Fits files (*.fts;*.fit)|*.fts;*.fit||";

struct CaptureSetupDialog : host::DialogModel {
    static constexpr std::string_view framesPerImageLabel = "Frames per Image";
    static constexpr std::string_view totalImagesLabel = "Total images";
    static constexpr std::string_view subjectIdLabel = "Subject ID";
    static constexpr std::string_view timeLapseLabel = "Time lapse (mS)";
    static constexpr std::string_view saveFitsLabel = "Save to FITS file(s)";
    static constexpr std::string_view colourImagesLabel = "Colour images";
    static constexpr std::string_view displayDuringCaptureLabel = "Display images during capture";
    static constexpr std::string_view autoAddAlignedLabel = "Auto-add images during capture";
    static constexpr std::string_view autoAddAlignedNote = "with align";
    static constexpr std::string_view autoAddFixedLabel = "Auto add images during capture";
    static constexpr std::string_view autoAddFixedNote = "fixed align";
    static constexpr std::string_view focusAidLabel = "Display focussing aid during capture";
    static constexpr std::string_view saveAviLabel = "Save to AVI file";
    static constexpr std::string_view saveAviNote = "(if frames per img. = 1)";
    static constexpr std::string_view rawColourLabel = "RAW";
    // Radio buttons, indexed by AutoContrastMode.
    static constexpr std::array<std::string_view, 3> autoContrastLabels{
        "No auto contrast", "Auto contrast last", "Auto contrast all"};
    static constexpr std::string_view blackPercentLabel = "Black %";
    static constexpr std::string_view whitePercentLabel = "White %";
    static constexpr std::string_view imageDirectoryButton = "Image Directory";
    static constexpr std::string_view advancedButton = "Advanced setup";
    static constexpr std::string_view rawSetupButton = "RAW setup";

    // The window program refuses numbers outside these with its range message.
    static constexpr int minFramesPerImage = 1;
    static constexpr int maxFramesPerImage = 9000;
    static constexpr int minTotalImages = 1;
    static constexpr int maxTotalImages = 1200;
    static constexpr int minTimeLapseMs = 0;

    int framesPerImage = 1;
    int totalImages = 1;
    std::string subjectId;  // becomes fileNamePrefix
    int timeLapseMs = 0;
    bool saveFits = true;
    bool colourImages = false;
    bool displayDuringCapture = true;
    bool autoAddAligned = false;
    bool autoAddFixed = false;
    bool focusAid = false;
    bool saveAvi = false;
    bool rawColour = false;
    common::AutoContrastMode autoContrastMode = common::AutoContrastMode::none;
    double blackPercent = 10;  // the stored fraction times 100
    double whitePercent = 99.9;
    std::string imageDirectory;  // the text beside "Image Directory"

    // Edited in "Advanced Capture mode settings".
    common::CaptureMethod captureMethod = common::CaptureMethod::scratchFile;
    std::array<std::string, 3> colourMaskText;  // indexed by MaskWidth
    bool debugWdmCapture = false;

    // Edited in "RAW matrix setup".
    ColourMatrix rawMatrix{};

    std::string_view caption() const override { return "Skyreel setup"; }

    static CaptureSetupDialog fromSettings(const common::CaptureSettings& settings,
                                           const imagefiles::WorkingImage& image,
                                           const ColourMatrix& rawMatrix);

    // "Image Directory": the folder of the chosen file name becomes the
    // directory. False when the user cancelled.
    bool chooseImageDirectory(host::Prompts& prompts);
    // "Advanced setup"; the answers are kept only on OK.
    bool openAdvanced(host::Prompts& prompts);
    // "RAW setup"; the edited matrix is kept only on OK.
    bool openRawSetup(host::Prompts& prompts);

    // Brings the numbers into their ranges, for hosts that do not check them.
    void clamp();
};

}  // namespace nj::capture
