#pragma once
// The engine behind the "Combine FITS images" commands: choose a series,
// check that the files fit together, register them, and add them one file
// at a time into 32-bit sums (or subtract one image from another).
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/host.h"
#include "imagefiles/workingimage.h"
#include "stacking/alignmentsettings.h"
#include "stacking/registerseries.h"

namespace nj::stacking {

enum CombineMode : int {
    combineDifference = -1,
    combineManual = 0,
    combineAuto = 1,
    combineFixed = 2,
    combineDriftTest = 3,
    combineSelective = 4,
};

inline constexpr const char* manualSumLine = "Manual sum";
inline constexpr const char* autoSumLine = "Auto sum";
inline constexpr const char* fixedSumLine = "Fixed sum";
inline constexpr const char* selectiveSumLine = "Selected auto sum";
inline constexpr const char* addedPrefix = "Added ";
inline constexpr const char* sumSavedPrefix = "Sum saved to ";
inline constexpr const char* summedCaption = "Summed image ";
inline constexpr const char* subtractionNeedsTwoText = "Subtraction requires two images";
// "%d" is the number of images added.
inline constexpr const char* saveSumTitle = "Save image (sum of %d) to FITS";
// "%zu" is the number of pixels held at the limit.
inline constexpr const char* saturatedLine =
    "Sum held at the 32-bit limit in %zu pixels (they would have overflowed)";
inline constexpr const char* notAddedLine = "Not added, the file could not be loaded: ";
inline constexpr const char* sumNotSavedLine = "Sum not saved: ";
inline constexpr const char* sumNotSavedOverInputText =
    "The sum was not saved: it would overwrite one of the images it was made from:\n%s";

// What the engine needs from the view besides the image and the host.
struct CombineContext {
    host::Host& host;
    imagefiles::WorkingImage& image;
    AlignmentSettings& alignment;
    PointerState& pointer;
    std::string imageDirectory{};
    int framesPerImage = 1;             // written into the saved header
    bool autoContrast = false;          // automatic contrast is enabled
    std::function<void()> showImage{};  // the image changed: levels stale, redraw
    std::function<void(const std::string&)> setCaption{};
    // The dark planes are about to hold something else: the dark is gone.
    std::function<void()> forgetDark{};
    // Escape was pressed since the command started (long runs stop).
    std::function<bool()> stopRequested{};
    // Threads that add the pixels of a sum: 0 one per processor, 1 the
    // window thread alone, one file after another.
    int workers = 0;
};

struct CombineOutcome {
    bool summed = false;  // the working image holds a new sum
    int added = 0;        // images added into it
    std::size_t saturated = 0;
    std::optional<std::string> savedPath;
    bool autoContrastRequest = false;
};

// The file dialog of a mode and the header check; empty (after the message)
// when cancelled or when the files do not fit together.
struct CombineSelection {
    std::vector<std::string> paths;
    int width = 0;
    int height = 0;
};
std::optional<CombineSelection> selectCombineFiles(int mode, CombineContext& context);

// Modes 0, 1, 2, 4 and -1 (the drift test, mode 3, is MeasureDrift).
CombineOutcome CombineImages(int mode, CombineContext& context);

// Every plane of the image is there at its size (three in colour work).
bool holdsAllPlanes(const imagefiles::WorkingImage& image);

// Loads one file (or colour set) of a series of the given size: a file that
// cannot be read, or that is no longer of that size, is logged and refused.
bool loadSeriesFile(CombineContext& context, const std::string& path, int width, int height);

}  // namespace nj::stacking
