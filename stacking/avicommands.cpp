/*
 * Binds each command to a closure that makes a new combine context, runs one processing function
 * and passes its outcome on. The closures hold copies of the command context, so whatever its
 * callbacks refer to must live as long as the registry can run them.
 */
#include "stacking/avicommands.h"

namespace nj::stacking {

void registerAviCommands(common::CommandRegistry& registry, const AviCommandContext& c) {
    // Generic, so it serves any outcome type with these two members. The done callback may be
    // empty and is skipped when the image is unchanged.
    auto finish = [c](const auto& outcome) {
        if (c.done && outcome.imageChanged) c.done(outcome.autoContrastRequest);
    };
    auto sum = [c, finish](int mode) {
        return [c, finish, mode] {
            CombineContext context = c.combineContext();
            finish(ProcessAviSum(mode, context));
        };
    };
    registry.add(aviManualSumKey, "&Manual sum", sum(aviManual));
    registry.add(aviAutoSumKey, "&Auto sum", sum(aviAuto));
    registry.add(aviSelectiveAutoSumKey, "Se&lective auto sum", sum(aviSelective));
    registry.add(aviFixedSumKey, "&Fixed sum", sum(aviFixed));
    registry.add(aviDriftSumKey, "&Drift sum", sum(aviDrift));
    registry.add(aviFindPeakKey, "Find &peak", [c, finish] {
        CombineContext context = c.combineContext();
        finish(FindPeakFrame(context));
    });
    registry.add(
        aviDarkSubtractionKey, "Dark su&btraction",
        [c, finish] {
            // Asked again at run time, because the dark frame may have gone since the state
            // callback enabled the command.
            const std::optional<DarkFrameSize> dark = c.darkFrame();
            if (!dark) return;
            CombineContext context = c.combineContext();
            finish(DarkSubtractAvi(context, *dark));
        },
        [c] {
            return common::CommandState{c.darkFrame().has_value(), false, {}};
        });
    registry.add(aviFindSharpestKey, "Find &sharpest", [c, finish] {
        CombineContext context = c.combineContext();
        finish(FindSharpestAvi(context));
    });
    registry.add(fitsFindSharpestKey, "&Find sharpest", [c, finish] {
        CombineContext context = c.combineContext();
        finish(FindSharpestFits(context));
    });
}

}  // namespace nj::stacking
