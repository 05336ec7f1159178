#pragma once
// What is known about the image besides its pixels; written into and read
// from the FITS header.
#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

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

// A card the camera gives for its image (temperature, gain, binning ...):
// a number, or a text when text is set.
struct CameraCard {
    std::string keyword;  // at most 8 characters
    double number = 0;
    std::string text;
    bool isText = false;
    std::string comment;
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
    // Written after the user's cards; emptied when a capture starts and when
    // a file is read.
    std::vector<CameraCard> cameraCards;
    int fileFramesPerImage = 0;
    int lastBitpix = 0;  // BITPIX of the last file read
    bool imageValid = false;
};

}  // namespace nj::imagefiles
