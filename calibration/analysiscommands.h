#pragma once
// The image analysis commands of the Tools menu: the percentile table and
// the star list, written beside the images and opened in the user's viewer.
#include <cstdint>
#include <functional>
#include <string>

#include "calibration/calibrationstate.h"
#include "calibration/commandrule.h"
#include "calibration/starmarkers.h"
#include "common/commandregistry.h"
#include "host/host.h"
#include "imagefiles/workingimage.h"

namespace nj::calibration {

// Menu keys.
inline constexpr common::CommandKey analyseImageKey = "analysis.analyseImage";
inline constexpr common::CommandKey find16StarsKey = "stars.find16";
inline constexpr common::CommandKey findNStarsKey = "stars.findN";
inline constexpr common::CommandKey find16StarsWindowedKey = "stars.find16Windowed";
inline constexpr common::CommandKey findNStarsWindowedKey = "stars.findNWindowed";

inline constexpr const char* histogramLogLine = "Image histrogram analysed";
inline constexpr const char* starsLogLine = "Image scanned for stars";
inline constexpr const char* windowStarsLogLine = "Image window scanned for stars";
// How long the choice of a search window may take.
inline constexpr std::int64_t starWindowWaitMs = 30LL * 60 * 1000;
// Shown when no viewer could open the report.
inline constexpr const char* reportSentPrefix = "Histogram data sent to file : ";

// What choosing a search window on the image takes.
struct StarWindowChoice {
    CalibrationState& calibration;  // the dark is let go: the image is shown as it is
    int& interactionMode;           // what a click on the view means
    const int& halfWidth;           // the alignment's correlation area
    const int& halfHeight;
    // Shows the image with new levels (and automatic contrast when it is on).
    std::function<void()> showImage;
};

// What the analysis commands read; the view owns all of it.
struct AnalysisCommandContext {
    const imagefiles::WorkingImage& image;
    host::Host& host;
    const std::string& imageDirectory;  // the reports go here
    const std::string& lastFileText;    // heads each report when not empty
    StarMarkers& markers;
    StarWindowChoice window;
};

// "Analyse &image"
void analyseImageCommand(const AnalysisCommandContext& c);
// "Find 16 stars" (wanted 16) and "Find 'n' stars" (wanted asked for first);
// windowed, the user then clicks the centre of the area to search (Escape
// ends the command). The stars found are marked on the display.
void findStarsCommand(const AnalysisCommandContext& c, bool askCount, bool windowed = false);
// Both need an image.
CommandRule analysisRule(const imagefiles::WorkingImage& image);

void registerAnalysisCommands(common::CommandRegistry& registry, const AnalysisCommandContext& c);

}  // namespace nj::calibration
