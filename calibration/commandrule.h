#pragma once
#include <functional>
#include <string>

#include "calibration/calibrationbatch.h"
#include "calibration/calibrationstate.h"
#include "common/commandregistry.h"
#include "host/host.h"
#include "imagefiles/workingimage.h"

namespace nj::calibration {

// What a menu item shows: whether it can be chosen and whether it is ticked.
struct CommandRule {
    bool enabled = true;
    bool checked = false;
};

inline common::CommandState commandState(CommandRule rule) {
    return common::CommandState{rule.enabled, rule.checked, {}};
}

// What the Dark and Flat commands work with; the view owns all of it.
struct CalibrationCommandContext {
    imagefiles::WorkingImage& image;
    CalibrationState& state;
    host::Host& host;
    const bool& driftEnabled;
    const std::string& imageDirectory;
    std::function<BatchSettings()> batchSettings;
    // After a batch: what it left on screen.
    std::function<void(const BatchOutcome&)> batchDone;
};

}  // namespace nj::calibration
