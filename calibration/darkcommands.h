#pragma once
// The commands of the "Dar&k" menu, each with its update rule.
#include <string>

#include "calibration/calibrationbatch.h"
#include "calibration/calibrationstate.h"
#include "calibration/commandrule.h"
#include "host/host.h"
#include "imagefiles/workingimage.h"

namespace nj::calibration {

// Menu keys.
inline constexpr common::CommandKey darkFromImageKey = "dark.fromImage";
inline constexpr common::CommandKey darkFromFileKey = "dark.fromFile";
inline constexpr common::CommandKey darkForDisplayKey = "dark.forDisplay";
inline constexpr common::CommandKey darkForSavingKey = "dark.forSaving";
inline constexpr common::CommandKey darkScaleKey = "dark.scale";
inline constexpr common::CommandKey darkOffsetKey = "dark.offset";
inline constexpr common::CommandKey darkMultipleKey = "dark.multiple";
inline constexpr common::CommandKey darkMultipleScaledKey = "dark.multipleScaled";

inline constexpr const char* darkForDisplayEnabledLine = "Dark for display enabled";
inline constexpr const char* darkForDisplayDisabledLine = "Dark for display disabled";
inline constexpr const char* darkForSavingEnabledLine = "Dark for saving enabled";
inline constexpr const char* darkForSavingDisabledLine = "Dark for saving disabled";
inline constexpr const char* darkScaledLine = "Dark scaled %6.3lf";
inline constexpr const char* darkDefinedSuffix = " defined as dark image";

// "&Current image as darkframe"
void currentImageAsDarkCommand(imagefiles::WorkingImage& image, CalibrationState& state,
                               host::StatusLogSink& log);
CommandRule currentImageAsDarkRule(bool imageValid, bool driftEnabled);

// "&Use darkframe from file": the dark (and the current image) from a file.
// The log line is written only when the file was loaded.
void useDarkFromFileCommand(imagefiles::WorkingImage& image, CalibrationState& state,
                            const std::string& imageDirectory, host::Host& host);
CommandRule useDarkFromFileRule(bool driftEnabled);

// "Auto-subtract for &display only". The rule turns the flag off without a dark.
void darkForDisplayCommand(CalibrationState& state, host::StatusLogSink& log);
CommandRule darkForDisplayRule(CalibrationState& state);

// "&Auto-subtract for saving and display". The rule turns the flag off without a dark.
void darkForSavingCommand(CalibrationState& state, host::StatusLogSink& log);
CommandRule darkForSavingRule(CalibrationState& state);

// "&Scale current darkframe": dialog, scaleDark, log line; redrawn after OK or Cancel.
void scaleDarkCommand(imagefiles::WorkingImage& image, CalibrationState& state, host::Host& host);
CommandRule scaleDarkRule(const CalibrationState& state);

// "&Offset current darkframe"
void offsetDarkCommand(imagefiles::WorkingImage& image, CalibrationState& state,
                       host::Prompts& prompts);
CommandRule offsetDarkRule(const CalibrationState& state);

// "&Multiple dark subtraction" and "Mu&ltiple dark subtraction (scaled)".
// The dark is discarded first, also when the user then cancels.
BatchOutcome multipleDarkCommand(imagefiles::WorkingImage& image, CalibrationState& state,
                                 const BatchSettings& settings, host::Host& host);
BatchOutcome multipleDarkScaledCommand(imagefiles::WorkingImage& image, CalibrationState& state,
                                       const BatchSettings& settings, host::Host& host);
CommandRule multipleDarkRule();

// The Dark menu's commands into the registry.
void registerDarkCommands(common::CommandRegistry& registry, const CalibrationCommandContext& c);

}  // namespace nj::calibration
