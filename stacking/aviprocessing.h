#pragma once
// The tools of "Process AVI file": a range of video frames summed into one
// image with manual, automatic, fixed, drift or selective alignment, the
// brightest frame of a range, and a dark-subtracted copy of a video file.
// Frames are read one at a time; frames that cannot be read are logged
// and passed over.
#include <optional>
#include <string>

#include "stacking/combine.h"

namespace nj::stacking {

enum AviSumMode : int {
    aviManual = 0,
    aviAuto = 1,
    aviFixed = 2,
    aviDrift = 3,
    aviSelective = 4,
};

inline constexpr int maxAviSumFrames = 1000;
inline constexpr int manualFramesBeforeAsking = 50;
inline constexpr const char* aviFilePrefix = "AVI file ";
inline constexpr const char* tooManyAviFramesText = "More than 1000 frames - only first 1000 used";
// "%d" is the number of frames.
inline constexpr const char* manyManualFramesText =
    "There are %d frames to align manually.  Click OK to continue manually, Cancel to use auto "
    "alignment instead";
inline constexpr const char* driftNeedsTwoFramesText =
    "Drift alignment needs a range of at least two frames";
inline constexpr const char* checkingFrameTitle = "Nightjar - checking frame %d of %d";
inline constexpr const char* analysingFrameTitle = "Nightjar - analysing frame %d of %d";
inline constexpr const char* addingFrameTitle = "Nightjar - adding frame %d of %d";
inline constexpr const char* measuringFrameTitle = "Nightjar - measuring frame %d of %d";
inline constexpr const char* processingFrameTitle = "Nightjar - processing frame %d of %d";
inline constexpr const char* peakPrefix = "Process AVI peak: ";
// "%d" is the frame's index in the file.
inline constexpr const char* saveBrightestTitle = "Save brightest frame %d to FITS";
inline constexpr const char* darkSubtractPrefix = "Dark subtract AVI file: ";
inline constexpr const char* darkCopyWrittenPrefix = "Dark-subtracted copy written to ";
inline constexpr const char* darkCopyNotWrittenPrefix = "Dark-subtracted copy not written: ";
inline constexpr const char* darkCopyExistsText =
    "%s already exists; the dark-subtracted copy was not written";
inline constexpr const char* darkFrameSizeText =
    "The dimensions of the video frames do not match the dimensions of the dark image";
inline constexpr const char* stoppedLine = "Stopped by Escape";

// The log line each sum command writes when its work is over.
const char* aviSumLine(int mode);

struct AviOutcome {
    bool imageChanged = false;  // the working image holds a new result
    int used = 0;               // frames added, measured or copied
    int range = 0;              // frames in the range worked on
    bool stopped = false;       // Escape ended the run
    bool autoContrastRequest = false;
};

AviOutcome ProcessAviSum(int mode, CombineContext& context);
AviOutcome FindPeakFrame(CombineContext& context);
// The dark frame: the image's dark planes at this size (three planes when
// colour).
struct DarkFrameSize {
    int width = 0;
    int height = 0;
    bool colour = false;
};
AviOutcome DarkSubtractAvi(CombineContext& context, const DarkFrameSize& dark);

// m42.avi -> m42_dark.avi: every dot of the file name gets "_dark" before it.
std::string darkCopyName(const std::string& path);

}  // namespace nj::stacking
