#pragma once
// "Set&up": the "Skyreel setup" dialog, the checks and warnings applied
// when it is confirmed, and the "Capture setup :" log line.
#include <functional>
#include <string>

#include "capture/capturesetupdialog.h"
#include "capture/demosaic.h"
#include "capture/driftsettings.h"
#include "common/capturesettings.h"
#include "common/longexposuresettings.h"
#include "host/host.h"
#include "imagefiles/workingimage.h"
#include "sources/framesource.h"

namespace nj::capture {

struct CaptureSetupContext {
    host::Host& host;
    common::CaptureSettings& settings;
    imagefiles::WorkingImage& image;
    const common::LongExposureSettings& longExposure;
    const DriftSettings& drift;
    ColourMatrix& rawMatrix;
    // Forgets the dark frame when the colour mode or the frames per image
    // change under it; the view wires calibration::discardDark here.
    std::function<void()> discardDark;
    // The connected source and the live video it shows. A VfW source's
    // preview or overlay is switched off while the dialog is open.
    sources::FrameSource* source = nullptr;
    sources::LiveVideoMode liveVideo = sources::LiveVideoMode::none;
};

inline constexpr const char* longExposureFramesText =
    "You have extended exposures enabled.  It is not usual to capture multiple frames per image "
    "with extended exposures.  Check the Capture..Setup dialog.";
inline constexpr const char* aviOffNoFitsText =
    "Since the number of frames per image is greater than one,\nthe AVI Saving option is not "
    "available and has been turned off.\nChange the dialog options if you wish to save the "
    "captured images.";
inline constexpr const char* aviOffWithFitsText =
    "Since the number of frames per image is greater than one,\nthe AVI Saving option is not "
    "available and has been turned off.\nYour captured images will still be saved to FITS files.";
inline constexpr const char* aviAndFitsText =
    "You have selected both saving to FITS files and saving to an AVI file.";
inline constexpr const char* aviMonochromeText =
    "You have selected monochrome capture and you are saving to an AVI file.\nIf your capture "
    "device driver delivers 24 bit data (even though your camera or video source may be "
    "monochrome), you should check 'Colour images' in the setup dialog to avoid corrupting the "
    "data when it is stored in an AVI file";
// "%d" is the number of images.
inline constexpr const char* manyImagesText =
    "Warning. Your current settings will capture %d image files";
inline constexpr const char* driftAutoAddText =
    "Add during capture is not meaningful in drift mode.  Add during capture has been reset.";

// Shows the dialog; on OK applies it. Writes the summary line either way.
// True when the dialog was confirmed.
bool runCaptureSetup(CaptureSetupContext& c);

// The confirmation: stores the dialog's values and runs the checks in
// their order. Afterwards the dialog holds the values in force (the checks
// may have turned AVI saving or auto-add off, numbers are in range).
void applyCaptureSetup(CaptureSetupContext& c, CaptureSetupDialog& dialog);

// "Capture setup :Adc[ ] ... Sub[...]". comValue fills the "Com[%d]" item.
std::string captureSetupSummary(const CaptureSetupDialog& dialog, int comValue);

}  // namespace nj::capture
