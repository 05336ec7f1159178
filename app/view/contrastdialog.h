#pragma once
// "&Contrast adjust": the user sets the display levels, or asks for them to
// be chosen again automatically.
#include <cstdint>
#include <string_view>

#include "app/view/displaystate.h"
#include "common/capturesettings.h"
#include "host/host.h"
#include "imagefiles/workingimage.h"

namespace nj::app {

inline constexpr const char* contrastAdjustedLine = "Contrast adjusted";

// "Contrast setting". The "Auto" button closes the dialog like OK: the host
// sets autoChosen and reports OK.
struct ContrastDialog : host::DialogModel {
    static constexpr std::string_view blackLabel = "Pixel value for black";
    static constexpr std::string_view whiteLabel = "Pixel value for white";
    static constexpr std::string_view autoLabel = "Auto";
    std::int32_t black = 0;
    std::int32_t white = 0;
    bool autoChosen = false;
    std::string_view caption() const override { return "Contrast setting"; }
};

// The menu command is enabled while an image is held and its levels are valid.
bool contrastAdjustEnabled(const imagefiles::WorkingImage& image, const DisplayState& display);

// Runs the dialog preset with the current levels. OK takes the two values as
// the levels (they stay valid, so the next drawing uses them as they are);
// Auto makes the levels stale and, with an auto-contrast mode, requests the
// percentile search. Both redraw the view and log contrastAdjustedLine;
// Cancel changes nothing.
void contrastAdjustCommand(DisplayState& display, const common::CaptureSettings& settings,
                           host::Host& host);

}  // namespace nj::app
