// The image analysis items of the Tools menu bound to their keys.
#include "calibration/analysiscommands.h"

namespace nj::calibration {

// Ties five menu keys to two commands, with flags selecting the variant. Each handler holds its
// own copy of the context, but the copy's references still point at the view's objects, which must
// outlive the registered commands.
void registerAnalysisCommands(common::CommandRegistry& registry, const AnalysisCommandContext& c) {
    // The image is examined whenever the rule is called, not at registration.
    const auto rule = [c] { return commandState(analysisRule(c.image)); };
    registry.add(
        analyseImageKey, "Analyse &image", [c] { analyseImageCommand(c); }, rule);
    registry.add(
        find16StarsKey, "Find 16 stars", [c] { findStarsCommand(c, false); }, rule);
    registry.add(
        findNStarsKey, "Find 'n' stars", [c] { findStarsCommand(c, true); }, rule);
    registry.add(
        find16StarsWindowedKey, "Find 16 stars (windowed)",
        [c] { findStarsCommand(c, false, true); }, rule);
    registry.add(
        findNStarsWindowedKey, "Find 'n' stars (windowed)",
        [c] { findStarsCommand(c, true, true); }, rule);
}

}  // namespace nj::calibration
