#pragma once
// "Advanced Capture mode settings", opened from "Advanced setup" of the
// capture setup. Its values go back to the setup dialog, which alone stores
// them.
#include <array>
#include <string>
#include <string_view>

#include "common/capturesettings.h"
#include "host/prompts.h"
#include "imagefiles/workingimage.h"

namespace nj::capture {

struct AdvancedCaptureDialog : host::DialogModel {
    // Radio buttons, indexed by CaptureMethod.
    static constexpr std::array<std::string_view, 3> captureMethodLabels{
        "Frame capture via clipboard", "Frame capture via scratch file",
        "Frame capture via AVI file"};
    // Indexed by MaskWidth.
    static constexpr std::array<std::string_view, 3> colourMaskLabels{
        "16 bit colour mask", "24 bit colour mask", "32 bit colour mask"};
    static constexpr std::array<std::string_view, 3> defaultColourMasks{
        "0rrrrrgggggbbbbb", "rrrrrrrrggggggggbbbbbbbb", "00000000rrrrrrrrggggggggbbbbbbbb"};
    static constexpr std::string_view debugWdmLabel = "Debug WDM extended exposure capture";
    static constexpr std::string_view defaultsButton = "Defaults";

    common::CaptureMethod captureMethod = common::CaptureMethod::scratchFile;
    std::array<std::string, 3> colourMaskText;  // indexed by MaskWidth
    bool debugWdmCapture = false;

    std::string_view caption() const override { return "Advanced Capture mode settings"; }

    // "Defaults": the standard masks and capture through a scratch file.
    void restoreDefaults();
};

}  // namespace nj::capture
