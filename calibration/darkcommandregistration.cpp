// The Dark menu bound to its keys.
#include "calibration/darkcommands.h"

namespace nj::calibration {

// The lambdas that capture c copy it, but the image, state, host, drift flag and directory inside
// are references, so the view that owns them must outlive the registered commands. In return the
// rules see the present values on every call.
void registerDarkCommands(common::CommandRegistry& registry, const CalibrationCommandContext& c) {
    registry.add(
        darkFromImageKey, "&Current image as darkframe",
        [c] { currentImageAsDarkCommand(c.image, c.state, c.host); },
        [c] {
            return commandState(currentImageAsDarkRule(c.image.meta.imageValid, c.driftEnabled));
        });
    registry.add(
        darkFromFileKey, "&Use darkframe from file",
        [c] { useDarkFromFileCommand(c.image, c.state, c.imageDirectory, c.host); },
        [c] { return commandState(useDarkFromFileRule(c.driftEnabled)); });
    // The rule may write to the state: asking for this item's state can clear its flag.
    registry.add(
        darkForDisplayKey, "Auto-subtract for &display only",
        [c] { darkForDisplayCommand(c.state, c.host); },
        [c] { return commandState(darkForDisplayRule(c.state)); });
    registry.add(
        darkForSavingKey, "&Auto-subtract for saving and display",
        [c] { darkForSavingCommand(c.state, c.host); },
        [c] { return commandState(darkForSavingRule(c.state)); });
    registry.add(
        darkScaleKey, "&Scale current darkframe",
        [c] { scaleDarkCommand(c.image, c.state, c.host); },
        [c] { return commandState(scaleDarkRule(c.state)); });
    registry.add(
        darkOffsetKey, "&Offset current darkframe",
        [c] { offsetDarkCommand(c.image, c.state, c.host); },
        [c] { return commandState(offsetDarkRule(c.state)); });
    // batchSettings is called when the command runs, so the batch gets the settings of that
    // moment. batchDone is called after a cancelled batch too, then with zero counts and both
    // flags false.
    registry.add(
        darkMultipleKey, "&Multiple dark subtraction",
        [c] { c.batchDone(multipleDarkCommand(c.image, c.state, c.batchSettings(), c.host)); },
        [] { return commandState(multipleDarkRule()); });
    registry.add(
        darkMultipleScaledKey, "Mu&ltiple dark subtraction (scaled)",
        [c] {
            c.batchDone(multipleDarkScaledCommand(c.image, c.state, c.batchSettings(), c.host));
        },
        [] { return commandState(multipleDarkRule()); });
}

}  // namespace nj::calibration
