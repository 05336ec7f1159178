#pragma once
// The commands of the "F&lat" menu, each with its update rule.
#include <string>

#include "calibration/calibrationbatch.h"
#include "calibration/calibrationstate.h"
#include "calibration/commandrule.h"
#include "host/host.h"
#include "imagefiles/workingimage.h"

namespace nj::calibration {

// Menu keys.
inline constexpr common::CommandKey flatFromImageKey = "flat.fromImage";
inline constexpr common::CommandKey flatFromFileKey = "flat.fromFile";
inline constexpr common::CommandKey flatOnCaptureKey = "flat.onCapture";
inline constexpr common::CommandKey flatBatchKey = "flat.batch";

inline constexpr const char* flatLoadedPrefix = "Flat loaded from file: ";
inline constexpr const char* flatsEnabledLine = "Flats enabled";
inline constexpr const char* flatsDisabledLine = "Flats disabled";
inline constexpr const char* flatProcessedPrefix = "Flat processed: ";

// "&Current image as flat field"
void currentImageAsFlatCommand(const imagefiles::WorkingImage& image, CalibrationState& state,
                               host::StatusLogSink& log);
CommandRule currentImageAsFlatRule();

// "&Use flat field from file": the log line only when the file was read.
void useFlatFromFileCommand(imagefiles::WorkingImage& image, CalibrationState& state,
                            const std::string& imageDirectory, host::Host& host);
CommandRule useFlatFromFileRule();

// "&Apply flat field on capture"
void applyFlatOnCaptureCommand(CalibrationState& state, host::StatusLogSink& log);
CommandRule applyFlatOnCaptureRule(const CalibrationState& state);

// "&Batch process images with flat field". Nothing happens without a flat.
BatchOutcome batchFlatCommand(imagefiles::WorkingImage& image, const CalibrationState& state,
                              const BatchSettings& settings, host::Host& host);
CommandRule batchFlatRule(const CalibrationState& state);

// The Flat menu's commands into the registry.
void registerFlatCommands(common::CommandRegistry& registry, const CalibrationCommandContext& c);

}  // namespace nj::calibration
