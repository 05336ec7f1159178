#pragma once
// The long-exposure commands of the view: enable, disable, setup, the
// "Setup port" tool-bar command and the start-up conflict check, each with
// the rule that enables and checks it in the menu.
#include <functional>
#include <optional>

#include "common/capturesettings.h"
#include "common/commandregistry.h"
#include "common/longexposuresettings.h"
#include "common/sourcekind.h"
#include "host/host.h"
#include "ports/cameraportcontroller.h"
#include "ports/cameraportdialog.h"

namespace nj::ports {

// Menu keys.
inline constexpr common::CommandKey longExposureEnableKey = "camera.longExposureEnable";
inline constexpr common::CommandKey longExposureDisableKey = "camera.longExposureDisable";
inline constexpr common::CommandKey longExposureSetupKey = "camera.longExposureSetup";
inline constexpr common::CommandKey setupPortKey = "camera.setupPort";

// Camera types of "Select camera type" (registry "CAMTYPE").
enum CameraType : int {
    webcamPlain = 0,              // "Web cam without long exp capability / SAC IV"
    webcamLongExposure = 1,       // "Web cam with long exp capability / SAC7"
    videoDevicePlain = 2,         // "Video capture device without long exp capability"
    videoDeviceLongExposure = 3,  // "Video capture device with long exp capability"
    jgUsbSac8 = 4,                // "1004 JG USB modification / SAC8"
    artemisCamera = 5,            // "Artemis 16 bit camera"
};

// The rest pattern of the JG USB / SAC8 camera (quiescent and disabled).
inline constexpr std::uint8_t jgUsbRestState = 0x37;

struct LongExposureContext {
    host::Host& host;
    common::LongExposureSettings& settings;
    const common::CaptureSettings& capture;
    CameraPortController& port;
    std::optional<common::SourceKind> source;  // the connected source, if any
    int cameraType = webcamPlain;
};

struct CommandUpdate {
    bool enabled = true;
    bool checked = false;
};

CommandUpdate enableLongExposureUpdate(const LongExposureContext& c);
CommandUpdate disableLongExposureUpdate(const LongExposureContext& c);
CommandUpdate setupLongExposureUpdate(const LongExposureContext& c);
CommandUpdate setupPortUpdate(const LongExposureContext& c);

// "&Enable long exposure control".
void enableLongExposure(LongExposureContext& c);
// "&Disable long exposure control".
void disableLongExposure(LongExposureContext& c);
// "&Setup camera for long exposure". With a TWAIN source it runs the SAC8
// camera's own dialog instead of "Camera control port".
void setupLongExposure(LongExposureContext& c);
// The OK of "Camera control port", in its order of steps.
void applyCameraControlPort(LongExposureContext& c, const CameraControlPortDialog& dialog);
// "Setup port" (tool bar "Set parallel port to default state").
void setupPortCommand(LongExposureContext& c);
// After the settings are loaded: warns when guide relays and camera lines
// share pins of one parallel port.
void checkPortConflict(LongExposureContext& c);

// The Camera menu and the port button into the registry; context is asked
// afresh for every rule and run.
void registerLongExposureCommands(common::CommandRegistry& registry,
                                  std::function<LongExposureContext()> context);

}  // namespace nj::ports
