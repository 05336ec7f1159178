#pragma once
// "Quick setup": the "Quick settings" dialog preset from the records, and
// what its confirmation stores, switches and starts.
#include <functional>
#include <string>

#include "capture/quicksetupdialog.h"
#include "common/capturesettings.h"
#include "common/longexposuresettings.h"
#include "host/host.h"
#include "sources/framesource.h"

namespace nj::capture {

struct QuickSetupContext {
    host::Host& host;
    common::CaptureSettings& settings;
    common::LongExposureSettings& longExposure;
    sources::FrameSource* source = nullptr;  // the connected source, if any
    // The long-exposure commands "&Enable long exposure control" and
    // "&Disable long exposure control" (ports::enableLongExposure and
    // ports::disableLongExposure in the view).
    std::function<void()> enableLongExposure{};
    std::function<void()> disableLongExposure{};
    // The "&Start" command.
    std::function<void()> startCapture{};
};

// Preset values and shown controls as the dialog opens.
QuickSettingsDialog quickSettingsFromState(const QuickSetupContext& c);

// Shows the dialog and applies it on OK. True when it was confirmed.
bool runQuickSetup(QuickSetupContext& c);

// The confirmation. longExposureBefore is the box as the dialog opened:
// only a change of it enables or disables long-exposure control.
void applyQuickSetup(QuickSetupContext& c, QuickSettingsDialog& dialog, bool longExposureBefore);

// "Quick setup: Exp[...] ... Sgl[...]".
std::string quickSetupSummary(const QuickSettingsDialog& dialog);

}  // namespace nj::capture
