#pragma once
// The commands of Tools > Combine FITS images > "Log exposures sum", put
// into the view's command registry.
#include <functional>

#include "common/commandregistry.h"
#include "stacking/logcombine.h"

namespace nj::stacking {

inline constexpr common::CommandKey fixedSumLogKey = "stack.fixedSumLog";
inline constexpr common::CommandKey manualSumLogKey = "stack.manualSumLog";
inline constexpr common::CommandKey autoSumLogKey = "stack.autoSumLog";
inline constexpr common::CommandKey selectiveAutoSumLogKey = "stack.selectiveAutoSumLog";
inline constexpr common::CommandKey logSumSetupKey = "stack.logSumSetup";

struct LogCommandContext {
    host::Host& host;
    std::function<CombineContext()> combineContext;
    // The kept crossover percentiles.
    LogCombineSettings& settings;
    // After a run that changed the image.
    std::function<void(bool autoContrast)> done;
};

void registerLogCommands(common::CommandRegistry& registry, const LogCommandContext& c);

}  // namespace nj::stacking
