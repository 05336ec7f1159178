/*
 * Holds the logic behind the camera port dialog, apart from its window. fromSettings turns the
 * stored port and patterns into a button and editable texts. After that choosePort,
 * setLogExposures and the restore methods change those fields in place. The selected port decides
 * the form of the pattern texts: COM buttons use the serial form and LPT buttons the parallel one,
 * so texts and heading have to change together.
 */
#include "ports/cameraportdialog.h"

#include <algorithm>

#include "common/textformat.h"
#include "ports/portnames.h"

namespace nj::ports {

// The range test relies on the COM button numbers being consecutive, as does the arithmetic in
// portButtonFor.
bool isComButton(int button) {
    return button >= com1Button && button <= com8Button;
}

bool isLptButton(int button) {
    return button >= lpt1Button && button <= lptCustomButton;
}

// Each step beyond the first halves the time, with fractions dropped: a maximum of 8000 ms with 4
// steps gives 8000 / 8 = 1000 ms, if 4 is within the limits. Clamping here keeps the shift in
// range while steps is still being edited.
int LogExposureDialog::minimumMs() const {
    const int shift = std::clamp(steps, minSteps, maxSteps) - 1;
    return maximumMs / (1 << shift);
}

void LogExposureDialog::clamp() {
    maximumMs = std::clamp(maximumMs, minMaximumMs, maxMaximumMs);
    steps = std::clamp(steps, minSteps, maxSteps);
    proportional = proportional ? 1 : 0;
}

int portButtonFor(int cameraPort) {
    switch (cameraPort) {
        case lpt1Address:
            return lpt1Button;
        case lpt2Address:
            return lpt2Button;
        case lpt3Address:
            return lpt3Button;
        default:
            // COM3 becomes com1Button + 2. An address that is neither a standard LPT port nor
            // serial selects the custom button.
            return isSerialCameraPort(cameraPort) ? com1Button + cameraComNumber(cameraPort) - 1
                                                  : lptCustomButton;
    }
}

int lptButtonAddress(int button, const std::string& customAddress) {
    switch (button) {
        case lpt1Button:
            return lpt1Address;
        case lpt2Button:
            return lpt2Address;
        case lpt3Button:
            return lpt3Address;
        // Any button other than the three fixed ones takes the typed hexadecimal address.
        default:
            return parseHexAddress(customAddress);
    }
}

CameraControlPortDialog CameraControlPortDialog::fromSettings(
    const common::LongExposureSettings& s) {
    CameraControlPortDialog d;
    d.portButton = portButtonFor(s.cameraPort);
    // Filled for every port, not just a custom one: 888 shows as "0378".
    d.customAddress = common::format("%04X", static_cast<unsigned>(s.cameraPort));
    const PatternForm form =
        isComButton(d.portButton) ? PatternForm::serial : PatternForm::parallel;
    d.integration = patternText(s.integrationState, form);
    d.finale = patternText(s.finaleState, form);
    d.post = patternText(s.postState, form);
    d.quiescent = patternText(s.quiescentState, form);
    d.disabled = patternText(s.disabledState, form);
    d.heading = pinsHeading(form);
    d.exposureMs = s.exposureMs;
    d.finaleMs = s.finaleMs;
    d.postMs = s.postMs;
    d.logExposures = s.logExposures;
    d.logMaxMs = s.logMaxMs;
    d.logSteps = s.logSteps;
    d.logProportional = s.logProportional;
    return d;
}

// Converts what is in the fields now, so patterns already edited carry over to the new form.
void CameraControlPortDialog::setForm(PatternForm form) {
    heading = pinsHeading(form);
    for (std::string* text : {&integration, &finale, &post, &quiescent, &disabled})
        *text = convertPatternText(*text, form);
}

// A button in neither group changes the selection but leaves texts and heading alone.
void CameraControlPortDialog::choosePort(int button) {
    portButton = button;
    if (isComButton(button)) setForm(PatternForm::serial);
    if (isLptButton(button)) setForm(PatternForm::parallel);
}

void CameraControlPortDialog::setLogExposures(bool on, host::Prompts& prompts) {
    logExposures = on;
    if (!on) return;
    LogExposureDialog log;
    log.maximumMs = logMaxMs;
    log.steps = logSteps;
    log.proportional = logProportional;
    // Cancelling keeps the old maximum, steps and exposure, but logExposures stays on.
    if (!prompts.runDialog(log)) return;
    // The entered values are limited before they are copied back, so the fields below never take
    // an out-of-range number.
    log.clamp();
    logMaxMs = log.maximumMs;
    logSteps = log.steps;
    logProportional = log.proportional;
    // The plain exposure time follows the longest one of the series.
    exposureMs = logMaxMs;
}

// The texts are written directly in the parallel form, eight digits each, so setForm is not
// needed. The logarithmic settings and the custom address keep their values.
void CameraControlPortDialog::restoreScParallelDefaults() {
    portButton = lpt1Button;
    integration = "00000000";
    finale = "00000100";
    post = "00000111";
    quiescent = "00000111";
    disabled = "00001111";
    exposureMs = 10000;
    finaleMs = 10;
    postMs = 10;
    heading = parallelPinsHeading;
}

void CameraControlPortDialog::restoreScSerialDefaults() {
    portButton = com1Button;
    integration = "00";
    finale = "00";
    post = "01";
    quiescent = "01";
    disabled = "11";
    exposureMs = 10000;
    finaleMs = 10;
    postMs = 10;
    heading = serialPinsHeading;
}

void CameraControlPortDialog::restoreJgUsbParallelDefaults() {
    portButton = lpt1Button;
    quiescent = "00110111";
    disabled = "00110111";
    // Just the quiescent and disabled patterns are used here; the three exposure phases get empty
    // texts and zero times.
    integration.clear();
    finale.clear();
    post.clear();
    exposureMs = 0;
    finaleMs = 0;
    postMs = 0;
    heading = parallelPinsHeading;
}

}  // namespace nj::ports
