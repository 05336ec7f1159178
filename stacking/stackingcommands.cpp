/*
 * Binds the combining and drift entries to the functions that carry them out. Each handler holds
 * its own copy of the context, but the copy's reference members still refer to the view's objects,
 * so those must outlive the registered commands. The five summing entries share one handler
 * builder and differ only in the mode they pass.
 */
#include "stacking/stackingcommands.h"

#include "stacking/alignmentoptions.h"

namespace nj::stacking {

void registerStackingCommands(common::CommandRegistry& registry, const StackingCommandContext& c) {
    // Calling this only builds a handler; CombineImages runs when the command does. combineContext
    // must hold a function, while an empty combineDone just drops the outcome.
    auto combine = [c](int mode) {
        return [c, mode] {
            CombineContext context = c.combineContext();
            const CombineOutcome outcome = CombineImages(mode, context);
            if (c.combineDone) c.combineDone(outcome);
        };
    };
    registry.add(manualSumKey, "&Manual sum", combine(combineManual));
    registry.add(autoSumKey, "&Auto sum", combine(combineAuto));
    registry.add(selectiveAutoSumKey, "&Selective auto sum", combine(combineSelective));
    registry.add(fixedSumKey, "&Fixed sum", combine(combineFixed));
    registry.add(differenceKey, "&Difference", combine(combineDifference));
    registry.add(alignmentOptionsKey, "&Options",
                 [c] { ShowAlignmentOptions(c.alignment, c.pointer, c.host); });

    registry.add(
        driftEnableKey, "&Enable drift correction",
        [c] { enableDriftCommand(c.drift, c.captureSettings, c.darkOptions(), c.host); },
        [c] { return enableDriftRule(c.drift); });
    registry.add(
        driftDisableKey, "&Disable drift correction", [c] { disableDriftCommand(c.drift, c.host); },
        [c] { return disableDriftRule(c.drift); });
    registry.add(driftSetupKey, "&Setup drift correction", [c] {
        CombineContext context = c.combineContext();
        setupDriftCommand(context, c.drift, c.captureSettings, c.darkOptions());
    });
}

}  // namespace nj::stacking
