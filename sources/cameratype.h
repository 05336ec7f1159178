#pragma once
// The camera type chosen by the user ("CAMTYPE"): the dialog, the
// adjustment of the long-exposure patterns, and which menus stay at start.
#include <array>
#include <string_view>

#include "common/commandregistry.h"
#include "common/longexposuresettings.h"
#include "host/prompts.h"
#include "host/statuslog.h"

namespace nj::sources {

inline constexpr common::CommandKey selectCameraTypeKey = "source.selectCameraType";
inline constexpr int cameraTypeUnset = -1;
inline constexpr int cameraTypeSac8 = 4;
inline constexpr int cameraTypeArtemis = 5;

struct CameraTypeDialog : host::DialogModel {
    // Radio buttons; the index is the camera type.
    static constexpr std::array<std::string_view, 6> labels{
        "Web cam without long exp capability / SAC IV",
        "Web cam with long exp capability / SAC7",
        "Video capture device without long exp capability",
        "Video capture device with long exp capability",
        "1004 JG USB modification / SAC8",
        "Artemis 16 bit camera"};
    int cameraType = cameraTypeUnset;
    std::string_view caption() const override { return "Camera type"; }
};

// The SAC8 modification needs both idle line patterns at 55.
void applyCameraTypeAdjustment(int cameraType, common::LongExposureSettings& longExposure);

// At start, when no type was ever chosen: asks, and on OK stores the choice
// and adjusts. True when a type was chosen.
bool askCameraTypeAtStart(host::Prompts& prompts, int& cameraType,
                          common::LongExposureSettings& longExposure);

// File > "Select camera type": asks with the current type; the adjustment
// and the log line follow whether the dialog was confirmed or not.
void selectCameraType(host::Prompts& prompts, host::StatusLogSink& log, int& cameraType,
                      common::LongExposureSettings& longExposure);

// What stays of the menus when the window first shows; applied once, so a
// new type takes effect at the next start.
struct StartupMenuPruning {
    bool keepVfwDevices = true;
    bool keepWdmDevices = true;
    bool keepTwainDevices = true;
    bool keepArtemis = true;
    bool keepDisconnect = true;
    bool keepCameraMenu = true;
    // With the Camera menu gone, long-exposure control is switched off.
    bool switchOffLongExposure = false;
};

StartupMenuPruning startupMenuPruning(int cameraType);

// Whether the built-in sky simulator is connected at start: only when no
// camera was found (the simulator is the one driver) and the camera type
// leaves the VfW drivers it belongs to in the Driver menu.
bool connectSimulatorAtStart(int cameraType, int driverCount);

// File > "Select camera type" into the registry.
void registerCameraTypeCommand(common::CommandRegistry& registry, host::Prompts& prompts,
                               host::StatusLogSink& log, int& cameraType,
                               common::LongExposureSettings& longExposure);

}  // namespace nj::sources
