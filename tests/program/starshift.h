#pragma once
// How far the brightest star of one FITS image has moved by another, and the
// time between them, measured by numpy and astropy (an outside reader of
// the files the program wrote).
#include <string>

namespace nj::test {

struct StarShift {
    bool measured = false;
    double pixels = 0.0;   // distance between the two centroids
    double seconds = 0.0;  // TIME-OBS of the second minus that of the first
    std::string error;     // what the reader said when it failed
};

// The star is the brightest one at least 80 pixels inside the first image.
StarShift measureStarShift(const std::string& firstFits, const std::string& lastFits,
                           const std::string& scratchDir);

}  // namespace nj::test
