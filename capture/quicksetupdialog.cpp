/*
 * Handles the quick dialog's actions that open a further dialog and copies the result into the
 * fields only on confirmation. The changes stay in this model; nothing here writes the stored
 * settings.
 */
#include "capture/quicksetupdialog.h"

#include "capture/quicksetupkeypad.h"
#include "ports/cameraportdialog.h"

namespace nj::capture {

void QuickSettingsDialog::openImagesKeypad(host::Prompts& prompts) {
    const auto text = runKeypad(prompts);
    if (!text) return;
    // No range check here: an entry of 0 is accepted as typed.
    if (const auto value = keypadWholeNumber(*text)) totalImages = *value;
}

void QuickSettingsDialog::openExposureKeypad(host::Prompts& prompts) {
    const auto text = runKeypad(prompts);
    if (!text) return;
    if (const auto value = keypadSeconds(*text)) exposureSeconds = *value;
}

void QuickSettingsDialog::setLogExposures(bool on, host::Prompts& prompts) {
    logExposures = on;
    // Unticking keeps the log values and the long-exposure choice, so ticking again starts from
    // them.
    if (!on) return;
    // The record of the long-exposure setup's own dialog; its shortest
    // exposure (maximum / 2^(steps-1)) follows from these fields.
    ports::LogExposureDialog log;
    log.maximumMs = logMaxMs;
    log.steps = logSteps;
    log.proportional = logProportional;
    // On cancel the box stays ticked and the earlier values remain.
    if (!prompts.runDialog(log)) return;
    logMaxMs = log.maximumMs;
    logSteps = log.steps;
    logProportional = log.proportional;
    // A maximum of 16000 ms becomes 16 seconds.
    exposureSeconds = logMaxMs / 1000.0;
    longExposure = true;
}

}  // namespace nj::capture
