#pragma once
// The image analysis commands of the Tools menu: the percentile table and
// the star list, written beside the images and opened in the user's viewer.
#include <string>

#include "calibration/commandrule.h"
#include "common/commandregistry.h"
#include "host/host.h"
#include "imagefiles/workingimage.h"

namespace nj::calibration {

// Menu keys.
inline constexpr common::CommandKey analyseImageKey = "analysis.analyseImage";
inline constexpr common::CommandKey find16StarsKey = "stars.find16";
inline constexpr common::CommandKey findNStarsKey = "stars.findN";

inline constexpr const char* histogramLogLine = "Image histrogram analysed";
inline constexpr const char* starsLogLine = "Image scanned for stars";
// Shown when no viewer could open the report.
inline constexpr const char* reportSentPrefix = "Histogram data sent to file : ";

// What the analysis commands read; the view owns all of it.
struct AnalysisCommandContext {
    const imagefiles::WorkingImage& image;
    host::Host& host;
    const std::string& imageDirectory;  // the reports go here
    const std::string& lastFileText;    // heads each report when not empty
};

// "Analyse &image"
void analyseImageCommand(const AnalysisCommandContext& c);
// "Find 16 stars" (wanted 16) and "Find 'n' stars" (wanted asked for first).
void findStarsCommand(const AnalysisCommandContext& c, bool askCount);
// Both need an image.
CommandRule analysisRule(const imagefiles::WorkingImage& image);

void registerAnalysisCommands(common::CommandRegistry& registry, const AnalysisCommandContext& c);

}  // namespace nj::calibration
