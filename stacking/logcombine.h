#pragma once
// Merging a series of exposures of one object into one image of high
// dynamic range: each pixel is taken mainly from the exposures in which it
// is neither lost in the noise nor saturated, scaled to the longest one.
#include <cstdint>
#include <vector>

#include "stacking/combine.h"

namespace nj::stacking {

enum LogCombineMode : int { logFixed = 0, logManual = 1, logAuto = 2, logSelective = 3 };

struct LogCombineSettings {
    double highCrossover = 95.0;  // percentile of the high crossover ("HighC")
    double lowCrossover = 45.0;   // ("LowC")
};

inline constexpr const char* selectLogTitle = "Select log exposure images to combine";
inline constexpr const char* logFileCountText =
    "The number of files selected must not be less than 2 nor more than 200 - any additional "
    "files are ignored";
inline constexpr const char* crossoverText =
    "The upper crossover pixel level of image %s (%d with exposure %f) is less than the lower "
    "crossover pixel level of image %s (%d with exposure %f).\nPlease visit the setup and "
    "decrease the low crossover percentage or increase the high crossover percentage.";
inline constexpr const char* equalExposuresText =
    "The selected images all have the same exposure time; they cannot be merged";
inline constexpr const char* zeroExposureText =
    "Every image needs an exposure time above 0 (EXPTIME) to be merged";
// "%lf %lf": high and low crossover.
inline constexpr const char* logSetupLine = "Log combine setup High %lf Low %lf";

// The line each command logs after its run.
const char* logCombineLine(int mode);

struct CrossoverLevels {
    std::int32_t low = 0;
    std::int32_t high = 0;
    bool operator==(const CrossoverLevels&) const = default;
};

// The levels below which lowPercent and highPercent of the pixels lie, found
// by halving steps from 2^30.
CrossoverLevels crossoverLevels(const std::vector<std::int32_t>& plane, int width, int height,
                                const LogCombineSettings& settings);

// The least-squares line through (exposure, low level): its level at no
// exposure. Empty when the exposures are all equal.
std::optional<std::int32_t> pedestalLevel(const std::vector<double>& exposures,
                                          const std::vector<CrossoverLevels>& levels);

// Weight of value v from exposure i of n (0 the shortest).
double exposureWeight(double v, int i, int n, const CrossoverLevels& levels);

struct LogOutcome {
    bool imageChanged = false;
    int added = 0;
    bool autoContrastRequest = false;
};

LogOutcome LogCombine(int mode, CombineContext& context, const LogCombineSettings& settings);

// "Set&up log exposure sum": true when the settings changed.
bool setupLogCombine(LogCombineSettings& settings, host::Host& host);

}  // namespace nj::stacking
