#pragma once
// The commands of Tools > Combine FITS images and of the Drift menu, put
// into the view's command registry.
#include <functional>

#include "capture/driftsettings.h"
#include "common/capturesettings.h"
#include "common/commandregistry.h"
#include "stacking/combine.h"
#include "stacking/drift.h"

namespace nj::stacking {

inline constexpr common::CommandKey manualSumKey = "stack.manualSum";
inline constexpr common::CommandKey autoSumKey = "stack.autoSum";
inline constexpr common::CommandKey selectiveAutoSumKey = "stack.selectiveAutoSum";
inline constexpr common::CommandKey fixedSumKey = "stack.fixedSum";
inline constexpr common::CommandKey differenceKey = "stack.difference";
inline constexpr common::CommandKey alignmentOptionsKey = "stack.options";
inline constexpr common::CommandKey driftEnableKey = "drift.enable";
inline constexpr common::CommandKey driftDisableKey = "drift.disable";
inline constexpr common::CommandKey driftSetupKey = "drift.setup";

// What the commands work with; the view owns all of it.
struct StackingCommandContext {
    host::Host& host;
    AlignmentSettings& alignment;
    PointerState& pointer;
    capture::DriftSettings& drift;
    common::CaptureSettings& captureSettings;
    // A fresh engine context for each run (directory and options as they are then).
    std::function<CombineContext()> combineContext;
    std::function<CaptureDarkOptions()> darkOptions;
    // After a combining run: its outcome for the display.
    std::function<void(const CombineOutcome&)> combineDone;
};

void registerStackingCommands(common::CommandRegistry& registry, const StackingCommandContext& c);

}  // namespace nj::stacking
