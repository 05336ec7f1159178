#pragma once
// The Drift menu: the drift rates and the frame rate, the test that measures
// the rates from two images of one star, and switching correction on and off.
#include "capture/driftsettings.h"
#include "common/capturesettings.h"
#include "common/commandregistry.h"
#include "stacking/combine.h"

namespace nj::stacking {

inline constexpr const char* analysisNeedsTwoText = "Analysis requires two images";
inline constexpr const char* singleFrameText =
    "Check the frame rate in the next dialog; one of the test images was only a single frame";
inline constexpr const char* sameTimeText =
    "The two images carry the same time, so no drift rate can be computed from them.\nThe rates "
    "have not been changed.";
inline constexpr const char* driftNotWithAutoAddText =
    "Drift mode is not compatible with add-during-capture.  Add during capture has been disabled";
inline constexpr const char* driftNotWithDarkText =
    "Capture-time dark frame options are not available with drift mode.  Dark frame options have "
    "been reset.  Instead, make a drift-mode dark frame and subtract that from your drift-mode "
    "image in post processing.";
inline constexpr const char* driftEnabledLine = "Drift enabled";
inline constexpr const char* driftDisabledLine = "Drift disabled";

// The drift test: the user clicks the same star in two images taken some
// minutes apart; the rates cancel its movement. False when it ended early
// (the rates are then unchanged).
bool MeasureDrift(CombineContext& context, capture::DriftSettings& drift);

// "&Setup drift correction". Colour work is off during the test.
// The capture-time dark options, which drift mode cannot use.
struct CaptureDarkOptions {
    bool& darkPresent;
    bool& darkForDisplay;
    bool& darkForSaving;
};

void setupDriftCommand(CombineContext& context, capture::DriftSettings& drift,
                       common::CaptureSettings& captureSettings, CaptureDarkOptions dark);
// "&Enable drift correction"
void enableDriftCommand(capture::DriftSettings& drift, common::CaptureSettings& captureSettings,
                        CaptureDarkOptions dark, host::Host& host);
common::CommandState enableDriftRule(const capture::DriftSettings& drift);
// "&Disable drift correction"
void disableDriftCommand(capture::DriftSettings& drift, host::StatusLogSink& log);
common::CommandState disableDriftRule(const capture::DriftSettings& drift);

}  // namespace nj::stacking
