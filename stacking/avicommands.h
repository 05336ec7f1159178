#pragma once
// The commands of Tools > "Process AVI file" and the sharpness selection
// of FITS series, put into the view's command
// registry.
#include <functional>

#include "common/commandregistry.h"
#include "stacking/aviprocessing.h"
#include "stacking/sharpness.h"

namespace nj::stacking {

inline constexpr common::CommandKey aviManualSumKey = "avi.manualSum";
inline constexpr common::CommandKey aviAutoSumKey = "avi.autoSum";
inline constexpr common::CommandKey aviSelectiveAutoSumKey = "avi.selectiveAutoSum";
inline constexpr common::CommandKey aviFixedSumKey = "avi.fixedSum";
inline constexpr common::CommandKey aviDriftSumKey = "avi.driftSum";
inline constexpr common::CommandKey aviFindPeakKey = "avi.findPeak";
inline constexpr common::CommandKey aviDarkSubtractionKey = "avi.darkSubtraction";
inline constexpr common::CommandKey aviFindSharpestKey = "avi.findSharpest";
inline constexpr common::CommandKey fitsFindSharpestKey = "batch.findSharpest";

struct AviCommandContext {
    // A fresh engine context for each run (Escape counts from its making).
    std::function<CombineContext()> combineContext;
    // The dark frame held now; nullopt while there is none.
    std::function<std::optional<DarkFrameSize>()> darkFrame;
    // After a run that changed the image.
    std::function<void(bool autoContrast)> done;
};

void registerAviCommands(common::CommandRegistry& registry, const AviCommandContext& c);

}  // namespace nj::stacking
