/*
 * Registers four log combine commands and their setup; the four share one handler that differs
 * only in mode, and they read the percentiles the setup last left in the settings.
 */
#include "stacking/logcommands.h"

namespace nj::stacking {

void registerLogCommands(common::CommandRegistry& registry, const LogCommandContext& c) {
    // Copies of c still refer to the caller's host and settings, so both must outlive the
    // registered handlers.
    auto run = [c](int mode) {
        return [c, mode] {
            CombineContext context = c.combineContext();
            const LogOutcome outcome = LogCombine(mode, context, c.settings);
            c.host.statusLog(logCombineLine(mode));
            if (outcome.imageChanged && c.done) c.done(outcome.autoContrastRequest);
        };
    };
    registry.add(fixedSumLogKey, "&Fixed sum - log", run(logFixed));
    registry.add(manualSumLogKey, "&Manual sum - log", run(logManual));
    registry.add(autoSumLogKey, "&Auto sum - log", run(logAuto));
    registry.add(selectiveAutoSumLogKey, "&Selective auto sum - log", run(logSelective));
    registry.add(logSumSetupKey, "Set&up log exposure sum",
                 [c] { setupLogCombine(c.settings, c.host); });
}

}  // namespace nj::stacking
