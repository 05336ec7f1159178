#pragma once
// The two pixel filters of the batch tools: the noise filter, which replaces
// a pixel far off its eight neighbours by their mean, and the cold pixel
// filter, which replaces a pixel far below its neighbourhood's median.
// Each output pixel is computed from the unfiltered plane.
#include <cstdint>

#include "imagefiles/workingimage.h"

namespace nj::calibration {

// How cold pixels are replaced; the numbers are the stored values.
enum ColdReplacement : int { coldReplaceMean = 0, coldReplaceMedian = 1, coldReplacePeak = 2 };

// "Cold pixel &setup"
struct ColdPixelOptions {
    int detectRange = 1;  // 0 "+/-1 pixel", 1 "+/-2 pixel": the radius less one
    int replaceWith = coldReplaceMedian;
    float threshold = 0.1f;  // cold below the neighbourhood median times this
};

// A pixel (not on the outermost rows and columns) becomes the mean of its
// eight neighbours when its distance from that mean, squared, exceeds twice
// the sum of the neighbours' squared distances from it.
imagefiles::Plane noiseFiltered(const imagefiles::Plane& plane, int width, int height);

// Pixels at least 2 inside the image whose value is below the median of
// their neighbourhood (the square of radius detectRange + 1, centre left out;
// of its even number of values the upper middle one) times the threshold
// become its mean, median or peak.
imagefiles::Plane coldPixelsReplaced(const imagefiles::Plane& plane, int width, int height,
                                     const ColdPixelOptions& options);

}  // namespace nj::calibration
