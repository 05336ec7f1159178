#pragma once
// "Autoguiding parameters": the dialog record, what its controls show as
// they change, and what confirming it does to the settings.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "guiding/guidesettings.h"
#include "host/prompts.h"
#include "host/statuslog.h"
#include "ports/serialdevicesdialog.h"

namespace nj::guiding {

// Radio buttons of the "Guiding port" group: "Com 1".."Com 6", "LPT1".."LPT3",
// "INDI".
inline constexpr int guidePortChoices = 10;
inline constexpr int indiPortChoice = 9;
const char* guidePortLabel(int choice);
// The settings value of a choice (0..5, 888, 956, 632, the INDI port) and
// back (COM ports, the three named addresses and INDI; -1 for any other).
int guidePortValue(int choice);
int guidePortChoice(int guideComPort);

struct GuideSetupDialog : host::DialogModel {
    int portChoice = 0;
    bool mirror = false;
    int rotation = 0;
    int minImpulse = 50;
    int defaultImpulse = 100;
    int maxImpulse = 250;
    bool impulsesInFrames = false;
    int serialFormat = formatLx200;
    std::string pinText = "nsewxxxx";  // position i is data bit 7 - i
    bool activeLow = false;
    bool losmandy = false;
    ports::SerialDeviceChoice serialDevices;  // the devices behind the COM ports
    // The INDI server and its telescope (empty: the one the server has).
    std::string indiServer = sources::defaultIndiServer;
    std::string indiDevice;
    // Asks the server for its telescopes (the window goes on meanwhile);
    // false when the server did not answer. The shell calls it for "Connect".
    std::function<bool(const std::string& server, std::vector<std::string>& telescopes)>
        listTelescopes;

    std::string_view caption() const override { return "Autoguiding parameters"; }
    static constexpr std::string_view indiGroupTitle = "INDI mount";
    static constexpr std::string_view indiTelescopeLabel = "Telescope";
    // Shown for an empty device: the one telescope the server has.
    static constexpr std::string_view firstTelescope = "(the telescope of the server)";

    bool parallelPort() const { return portChoice >= 6 && portChoice < indiPortChoice; }
    bool indiPort() const { return portChoice == indiPortChoice; }
    // "Image:normal" or "Image:mirror".
    std::string orientationTitle() const;
    // The compass letters on the bottom, top, left and right buttons.
    std::array<char, 4> orientationLabels() const;
    // The top button sets rotation 0, right 1, bottom 2, left 3.
    void pressOrientation(int rotationOfButton) { rotation = rotationOfButton & 3; }
    void pressMirror() { mirror = !mirror; }
    bool losmandyShown() const {
        return parallelPort() || indiPort() || serialFormat != formatLx200;
    }
};

// What "Connect" of the INDI port shows under the telescopes: how many, or
// that the server did not answer.
std::string indiTelescopeListingText(bool answered, std::size_t telescopes,
                                     const std::string& server);

// The pin text the dialog opens with: "xxxxxxxx" with n, s, e, w at 7 - pin.
std::string pinTextOf(const GuideSettings& settings);

// The dialog preset from the settings.
GuideSetupDialog guideSetupDialogFrom(const GuideSettings& settings);

struct GuideSetupContext {
    host::Prompts& prompts;
    host::StatusLogSink& log;
    int cameraPort = 0;  // the camera's port (for the pin conflict warning)
    std::uint8_t cameraMask = 0;
};

// Applies a confirmed dialog: stores the fields, checks the pins and the
// impulses (with the program's messages), rebuilds the command table and
// logs the "Autoguide setup: " line.
void confirmGuideSetup(const GuideSetupDialog& dialog, GuideSettings& settings,
                       const GuideSetupContext& context);

}  // namespace nj::guiding
