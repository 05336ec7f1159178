#pragma once
// The pixel filter items of "&Batch process FITS images": the noise and
// cold pixel batches over single FITS files and the cold pixel options.
#include <string_view>

#include "calibration/calibrationbatch.h"
#include "calibration/calibrationstate.h"
#include "calibration/commandrule.h"
#include "calibration/pixelfilters.h"
#include "common/commandregistry.h"
#include "host/host.h"
#include "imagefiles/workingimage.h"

namespace nj::calibration {

// Menu keys.
inline constexpr common::CommandKey noiseFilterKey = "batch.noiseFilter";
inline constexpr common::CommandKey coldPixelsKey = "batch.coldPixels";
inline constexpr common::CommandKey coldPixelSetupKey = "batch.coldPixelSetup";

inline constexpr std::string_view noiseSuffix = "_noise";
inline constexpr std::string_view coldSuffix = "_cold";
inline constexpr const char* pixelFilterFilter = "Fits Files (*.fit;*.fts)|*.fit;*.fts||";
inline constexpr const char* noiseFilterLogLine = "Noise filter applied to :";
inline constexpr const char* coldPixelLogLine = "Cold pixel filter applied to :";
inline constexpr const char* coldSetupLogPrefix = "Cold pixel setup : ";
inline constexpr const char* processingCompleteTitle = "Processing complete";

// "&Noise filter": each chosen file is read on its own (whatever the colour
// mode), its plane filtered and written under the "_noise" name.
BatchOutcome noiseFilterCommand(imagefiles::WorkingImage& image, const CalibrationState& state,
                                const BatchSettings& settings, host::Host& host);
// "&Cold pixels": the same with the cold pixel filter and "_cold".
BatchOutcome coldPixelsCommand(imagefiles::WorkingImage& image, const CalibrationState& state,
                               const ColdPixelOptions& options, const BatchSettings& settings,
                               host::Host& host);
// "Cold pixel &setup"
void coldPixelSetupCommand(ColdPixelOptions& options, host::Host& host);

void registerPixelFilterCommands(common::CommandRegistry& registry,
                                 const CalibrationCommandContext& c, ColdPixelOptions& options);

}  // namespace nj::calibration
