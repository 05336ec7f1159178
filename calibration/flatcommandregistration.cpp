// The Flat menu bound to its keys.
#include "calibration/flatcommands.h"

namespace nj::calibration {

// Handlers and rules keep copies of c, but the image, state and host reached through it are shared
// and must outlive the registry entries. Rules that depend on state read it when they run, not at
// registration.
void registerFlatCommands(common::CommandRegistry& registry, const CalibrationCommandContext& c) {
    registry.add(
        flatFromImageKey, "&Current image as flat field",
        [c] { currentImageAsFlatCommand(c.image, c.state, c.host); },
        [] { return commandState(currentImageAsFlatRule()); });
    registry.add(
        flatFromFileKey, "&Use flat field from file",
        [c] { useFlatFromFileCommand(c.image, c.state, c.imageDirectory, c.host); },
        [] { return commandState(useFlatFromFileRule()); });
    registry.add(
        flatOnCaptureKey, "&Apply flat field on capture",
        [c] { applyFlatOnCaptureCommand(c.state, c.host); },
        [c] { return commandState(applyFlatOnCaptureRule(c.state)); });
    // batchSettings() is called afresh for each run, and batchDone gets the outcome even when no
    // file was chosen.
    registry.add(
        flatBatchKey, "&Batch process images with flat field",
        [c] { c.batchDone(batchFlatCommand(c.image, c.state, c.batchSettings(), c.host)); },
        [c] { return commandState(batchFlatRule(c.state)); });
}

}  // namespace nj::calibration
