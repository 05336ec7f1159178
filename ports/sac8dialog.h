#pragma once
// The setup of the SAC8 camera (a JG USB modified webcam read through a
// TWAIN/SANE source, its exposure lines on a parallel port) as plain
// records, and what its OK does.
#include <string>
#include <string_view>

#include "common/longexposuresettings.h"
#include "host/prompts.h"
#include "ports/cameraportdialog.h"

namespace nj::ports {

struct LongExposureContext;

// The camera mask of the SAC8 camera: the six lines its byte sequence drives.
inline constexpr std::uint8_t sac8CameraMask = 0x3F;

// "Twain Window Title": the title of the source's acquisition window.
struct TwainWindowTitleDialog : host::DialogModel {
    static constexpr std::string_view hint = "For auto capture, insert the window title here";
    std::string title;
    std::string_view caption() const override { return "Twain Window Title"; }
};

// "SAC8 Camera control dialog", shown as "1004-JG-USB camera setup".
struct Sac8CameraDialog : host::DialogModel {
    int portButton = lpt1Button;      // LPT1, LPT2, LPT3, "LPT ---->"
    std::string hexAddress;           // "hex addr."
    bool ampOff = false;              // "Amp off during exposure"
    bool highResolution = false;      // "High resolution mode"
    bool alternateInterlace = false;  // "Alternate interlace"
    bool matchFields = false;         // "Match odd/even fields"
    bool logExposures = false;        // "Log exp"
    int exposureMs = 10000;           // "Exposure (ms)"
    std::string windowTitle;          // edited by "Advanced setting"

    std::string_view caption() const override { return "1004-JG-USB camera setup"; }

    // Filled from the settings, the button chosen from the camera port.
    static Sac8CameraDialog fromSettings(const common::LongExposureSettings& settings);
    // "Advanced setting": the window title dialog on the current title.
    void editWindowTitle(host::Prompts& prompts);
};

// The OK of the SAC8 dialog: port, control, rest state and options.
void applySac8Dialog(LongExposureContext& c, const Sac8CameraDialog& dialog);
// The whole setup: dialog, OK, and the log line after OK or Cancel.
void runSac8Setup(LongExposureContext& c);

}  // namespace nj::ports
