#pragma once
// The dialogs of the combining and drift commands, as plain records.
#include <cstdint>
#include <string>
#include <string_view>

#include "host/prompts.h"
#include "stacking/alignmentsettings.h"

namespace nj::stacking {

// "&Options": the alignment parameters. adjustCursor is set when the user
// closed the dialog with "Adjust planetary cursor" (which counts as OK).
struct AlignmentOptionsDialog : host::DialogModel {
    static constexpr std::string_view searchXLabel = "Auto search range  (+/-X)";
    static constexpr std::string_view searchYLabel = "Auto search range (+/-Y)";
    static constexpr std::string_view halfWidthLabel = "Correlation area width (+/-)";
    static constexpr std::string_view halfHeightLabel = "Correlation area height (+/-)";
    static constexpr std::string_view refineLabel = "Refine position in manual mode";
    static constexpr std::string_view cursorGroupLabel = "Manual cursor";
    static constexpr std::string_view cursorLabels[3] = {"stellar", "lunar", "planetary"};
    static constexpr std::string_view adjustCursorLabel = "Adjust planetary cursor";
    static constexpr int searchMin = 1, searchMax = 30;
    static constexpr int areaMin = 20, areaMax = 250;

    int searchX = 5;
    int searchY = 5;
    int corrHalfWidth = 50;
    int corrHalfHeight = 50;
    bool refineManual = false;
    int cursorType = cursorStellar;
    bool adjustCursor = false;
    std::string_view caption() const override { return "Aignment parameters"; }
};

// "&Difference": the factors of the two files (names without their folder).
struct DifferenceFactorsDialog : host::DialogModel {
    std::string firstName;
    std::string secondName;
    double firstFactor = 1.0;
    double secondFactor = -1.0;
    std::string_view caption() const override { return "Specify the scale factors to apply"; }
};

// "&Setup drift correction". determineRates is set when the user chose
// "Determine rates from a pair of images" (offered only when showDetermine).
struct DriftDialog : host::DialogModel {
    static constexpr std::string_view rateXLabel = "Horizontal drift rate";
    static constexpr std::string_view rateYLabel = "Vertical drift rate";
    static constexpr std::string_view frameRateLabel = "Frame rate";
    static constexpr std::string_view rateUnit = "pixels/min";
    static constexpr std::string_view frameRateUnit = "frames/min";
    static constexpr std::string_view determineLabel = "Determine rates from a pair of images";

    double rateX = 0;
    double rateY = 0;
    double frameRate = 1.0;
    bool showDetermine = true;
    bool determineRates = false;
    std::string_view caption() const override { return "Drift correction"; }
};

// "AVI frames": the range of frames a video tool works on.
struct AviFramesDialog : host::DialogModel {
    static constexpr std::string_view firstLabel = "First frame number to process";
    static constexpr std::string_view lastLabel = "Last frame number to process";
    std::int64_t firstFrame = 0;
    std::int64_t lastFrame = 0;
    std::string_view caption() const override { return "AVI frames"; }
};

// "Sharpest frames": how many images to keep, and for video which end of
// the list and in what form.
struct SharpestFramesDialog : host::DialogModel {
    static constexpr std::string_view countLabel = "Number of frames to save";
    static constexpr std::string_view saveGroupLabel = "Save";
    static constexpr std::string_view sharpestLabel = "Sharpest";
    static constexpr std::string_view leastSharpLabel = "Least sharp";
    static constexpr std::string_view toGroupLabel = "To";
    static constexpr std::string_view fitsSetLabel = "FITS file set";
    static constexpr std::string_view aviFileLabel = "AVI file";
    static constexpr int countMin = 1, countMax = 999;

    int count = 10;
    // Only the video command offers the two choices.
    bool showChoices = true;
    bool leastSharp = false;
    bool toAvi = false;
    std::string_view caption() const override { return "Sharpest frames"; }
};

// "Set&up log exposure sum": the histogram percentiles of the crossovers.
struct LogCombineSetupDialog : host::DialogModel {
    static constexpr std::string_view lowLabel = "Low crossover histogram percentile";
    static constexpr std::string_view highLabel = "High crossover histogram percentile";
    double lowCrossover = 45.0;
    double highCrossover = 95.0;
    std::string_view caption() const override { return "Setup log combination parameters"; }
};

}  // namespace nj::stacking
