#pragma once
// "Quick settings": the few settings changed most often at the telescope,
// with digit keypads for gloved hands and a button that starts the capture.
#include <string_view>

#include "host/prompts.h"

namespace nj::capture {

struct QuickSettingsDialog : host::DialogModel {
    static constexpr std::string_view totalImagesLabel = "Total images";
    static constexpr std::string_view keypadButton = "keypad";
    static constexpr std::string_view longExposureLabel = "Long exposure (s)";
    static constexpr std::string_view saveFitsLabel = "Save to FITS";
    static constexpr std::string_view saveAviLabel = "Save to AVI";
    static constexpr std::string_view logExposuresLabel = "Log exposure sequence";
    static constexpr std::string_view startButton = "Start";

    int totalImages = 1;
    bool longExposure = false;    // the "Long exposure (s)" box
    double exposureSeconds = 10;  // beside it
    bool saveFits = true;
    bool saveAvi = false;
    bool logExposures = false;  // "Log exposure sequence"
    int logMaxMs = 16000;       // edited in "Log exposure setup"
    int logSteps = 4;
    int logProportional = 1;
    bool startPressed = false;

    // Which controls are shown.
    bool startShown = false;            // a source is connected
    bool saveAviShown = true;           // fewer than 2 frames per image
    bool longExposurePossible = false;  // shows the long-exposure and log boxes

    std::string_view caption() const override { return "Quick settings"; }

    // The exposure field and its keypad.
    bool exposureShown() const { return longExposure && longExposurePossible; }

    // The keypad beside "Total images" / beside the exposure field. An
    // empty or unreadable entry leaves the field as it was.
    void openImagesKeypad(host::Prompts& prompts);
    void openExposureKeypad(host::Prompts& prompts);
    // "Log exposure sequence" changed; ticking it runs "Log exposure setup"
    // and, when that is confirmed, turns on a long exposure of its maximum.
    void setLogExposures(bool on, host::Prompts& prompts);
    // "Start": the window program confirms the dialog right after.
    void pressStart() { startPressed = true; }
};

}  // namespace nj::capture
