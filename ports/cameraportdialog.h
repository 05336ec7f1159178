#pragma once
// The dialogs of long-exposure setup as plain records. The window program
// shows them; the buttons inside a dialog call the functions here.
#include <string>
#include <string_view>

#include "common/longexposuresettings.h"
#include "host/prompts.h"
#include "ports/patterntext.h"
#include "ports/serialdevicesdialog.h"

namespace nj::ports {

// Radio buttons of the "Camera control port" dialog, in their order; the
// index is also what the setup log line shows.
enum CameraPortButton : int {
    noPortButton = -1,
    lpt1Button = 0,
    lpt2Button = 1,
    lpt3Button = 2,
    lptCustomButton = 3,  // "LPT ->" with the hexadecimal address field
    com1Button = 4,       // COM1..COM8 are 4..11
    com8Button = 11,
};

bool isComButton(int button);
bool isLptButton(int button);
// The button that names a camera port: LPT1..LPT3, COM1..COM8, else "LPT ->".
int portButtonFor(int cameraPort);
// The address an LPT button names; "LPT ->" reads the hexadecimal text.
int lptButtonAddress(int button, const std::string& customAddress);

// "Log exposure setup".
struct LogExposureDialog : host::DialogModel {
    static constexpr int minMaximumMs = 1;
    static constexpr int maxMaximumMs = 300000;
    static constexpr int minSteps = 1;
    static constexpr int maxSteps = 10;

    int maximumMs = 16000;  // "Maximum exposure time (mS)"
    int steps = 4;          // "Total binary exposure steps"
    int proportional =
        1;  // 0 "Single exposure per binary step", 1 "Proportional exposures per step"

    std::string_view caption() const override { return "Log exposure setup"; }
    // The read-only "Minimum exposure time (mS)".
    int minimumMs() const;
    // Brings both numbers into their ranges.
    void clamp();
};

// "Camera control port".
struct CameraControlPortDialog : host::DialogModel {
    static constexpr std::size_t maxPatternLength = 8;

    int portButton = lpt1Button;
    std::string customAddress;  // hexadecimal, beside "LPT ->"
    std::string integration;    // "Port state during integration exposure"
    std::string finale;         // "Exposure finale port state"
    std::string post;           // "Post exposure port state"
    std::string quiescent;      // "Port quiescent state"
    std::string disabled;       // "Disabled port state"
    int exposureMs = 10000;     // "Exposure time (mS)"
    int finaleMs = 10;          // "Exposure finale time (mS)"
    int postMs = 10;            // "Post exposure time (mS)"
    bool logExposures = false;  // "Log exp"
    int logMaxMs = 16000;
    int logSteps = 4;
    int logProportional = 1;
    std::string heading = parallelPinsHeading;
    SerialDeviceChoice serialDevices;  // the devices behind COM1..COM8

    std::string_view caption() const override { return "Camera control port"; }

    // Filled from the settings, the button chosen from the camera port.
    static CameraControlPortDialog fromSettings(const common::LongExposureSettings& settings);

    // A radio button was chosen: the heading and the pattern texts follow.
    void choosePort(int button);
    // The "Log exp" box changed; ticking it runs "Log exposure setup".
    void setLogExposures(bool on, host::Prompts& prompts);
    void restoreScParallelDefaults();     // "Restore SC mod parallel defaults"
    void restoreScSerialDefaults();       // "Restore SC mod serial defaults"
    void restoreJgUsbParallelDefaults();  // "Restore JGUSB mod parallel defaults"

  private:
    void setForm(PatternForm form);
};

// "Parallel port initialisation" of the "Setup port" command.
struct ParallelPortInitDialog : host::DialogModel {
    int portButton = lpt1Button;     // LPT1, LPT2, LPT3, "LPT ---->"
    std::string hexAddress = "378";  // "hex addr."
    std::string_view caption() const override { return "Parallel port initialisation"; }
};

}  // namespace nj::ports
