#pragma once
// The header texts of the 32-bit and 16-bit files, built in memory.
#include <string>

#include "imagefiles/imagemetadata.h"

namespace nj::imagefiles {

// The value of pi the header texts are computed with.
inline constexpr double fitsPi = 3.1415926536;

// What the 32-bit header says besides the array size.
struct FitsHeaderInfo {
    imagefiles::ImageMetadata meta;
    int framesPerImage = 0;
    // The WorkingImage's size: CRPIX1/CRPIX2 use it even for a drift array.
    int imageWidth = 0;
    int imageHeight = 0;
    // The three TWAIN grab times (TWAIN source, long exposures, high resolution).
    bool writeTwainTimes = false;
};

// "'hh:mm:ss.sss'" and "'+dd:mm:ss.sss'" as the RA and DEC cards carry them.
std::string sexagesimalRa(double raRadians);
std::string sexagesimalDec(double decRadians);

// The complete header of a 32-bit file, padded to whole records.
std::string fits32Header(int width, int height, const FitsHeaderInfo& info);
// The complete header of a 16-bit file (one record).
std::string fits16Header(int width, int height, const imagefiles::ImageMetadata& meta);

}  // namespace nj::imagefiles
