#pragma once
// The fields the settings store and the configuration files read and write,
// as references into the records their owners keep.
#include <functional>

#include "app/settings/driversettings.h"
#include "app/settings/windowsettings.h"
#include "calibration/pixelfilters.h"
#include "capture/demosaic.h"
#include "common/capturesettings.h"
#include "common/longexposuresettings.h"
#include "guiding/guidesettings.h"
#include "imagefiles/workingimage.h"
#include "ports/portnames.h"
#include "remote/remotesettings.h"
#include "sources/sourcecommands.h"
#include "stacking/alignmentsettings.h"
#include "stacking/logcombine.h"

namespace nj::app::settings {

struct SettingsTargets {
    common::CaptureSettings& capture;
    common::LongExposureSettings& longExposure;
    imagefiles::WorkingImage& image;  // colourImages, colourMaskText, meta.fitsUserCards
    capture::ColourMatrix& rawMatrix;
    int& cameraType;                         // -1 until chosen
    stacking::AlignmentSettings& alignment;  // refineManual, cursorType
    stacking::LogCombineSettings& logCombine;
    sources::SourceState& sources;  // lastDriver, hollisBrant
    WindowSettings& window;
    guiding::GuideSettings& guide;
    remote::RemoteSettings& remote;  // FTP, shell command, external port
    calibration::ColdPixelOptions& coldPixels;
    DriverSettings& drivers;  // WDM pipelines, the camera library
    // Called whenever the five port states may have changed, so the owner of
    // the derived camera pin mask can recompute it. May be empty.
    std::function<void()> portStatesChanged;
    // Which device stands for each port on this machine; kept beside the
    // other values when given.
    ports::PortDevicePaths* devicePaths = nullptr;
};

}  // namespace nj::app::settings
