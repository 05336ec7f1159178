#pragma once
// What is known about the image besides its pixels; written into and read
// from the FITS header.
#include <array>
#include <cstdint>
#include <ctime>
#include <string>

namespace nj::imagefiles {

struct SkyCoordinates {
    bool present = false;
    double raRadians = 0;
    double decRadians = 0;
    double scaleX = 0;  // radians per pixel
    double scaleY = 0;
    double rotationRadians = 0;
};

struct FitsUserCard {
    std::string keyword;  // at most 8 characters
    std::string value;    // written only when not empty
};

struct ImageMetadata {
    std::time_t imageTime = 0;  // local calendar time of the image start
    std::uint16_t imageMillis = 0;
    double exposureSeconds = 0;
    std::string objectName;
    SkyCoordinates skyCoordinates;
    std::array<double, 3> twainExposureTimes{};
    std::array<FitsUserCard, 4> fitsUserCards{
        {{"OBSERVER", ""}, {"TELESCOP", ""}, {"INSTRUME", ""}, {"COMMENT", ""}}};
    int fileFramesPerImage = 0;
    int lastBitpix = 0;  // BITPIX of the last file read
    bool imageValid = false;
};

}  // namespace nj::imagefiles
