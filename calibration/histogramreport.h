#pragma once
// The percentile table of the current image ("histogram.txt"): for each
// plane the levels below which 0 %, 1 % ... 99 % of its pixels lie.
#include <string>

#include "imagefiles/workingimage.h"

namespace nj::calibration {

inline constexpr const char* histogramFileName = "histogram.txt";

// The report text; lastFileText, when not empty, heads it on a line of its own.
std::string histogramText(const imagefiles::WorkingImage& image, const std::string& lastFileText);

// The same text from the literal thirty-pass walk per cell: the reference
// the report is checked and measured against.
std::string histogramTextPlain(const imagefiles::WorkingImage& image,
                               const std::string& lastFileText);

// Writes the report to path (appending when asked). False when the file
// could not be written (errno says why).
bool writeHistogram(const imagefiles::WorkingImage& image, const std::string& lastFileText,
                    const std::string& path, bool append);

}  // namespace nj::calibration
