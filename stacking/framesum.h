#pragma once
// Adding the frames of a video file on every processor: each worker thread
// opens the file for itself, decodes a run of consecutive frames and adds
// them into sums of its own; the window thread then adds those sums in
// worker order. The adds wrap like the one-thread adds (they never reach
// the int32 limit), so the sums are the same in any order.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "imagefiles/workingimage.h"
#include "sources/avifile.h"
#include "stacking/registration.h"

namespace nj::stacking {

struct FrameSumJob {
    std::string path;
    std::int64_t firstFrame = 0;  // the index in the file of registrations[0]
    const std::vector<Registration>* registrations = nullptr;
    bool colour = false;
    int width = 0;
    int height = 0;
};

// Below this many frames the workers bring nothing worth their start: the
// window thread adds them itself (unless workers are asked for).
inline constexpr int framesWorthWorkers = 32;

struct FrameSumResult {
    bool stopped = false;  // the sums are then partial; added says how many were in
    bool opened = true;    // every worker could open the file; if not, the sums are untouched
    int added = 0;
    std::int64_t firstAdded = -1;      // index in the file of the first frame added
    std::vector<std::int64_t> failed;  // file indices of frames not added, ascending
};

// Adds into sums (one plane, three in colour work, of width x height).
// progress(done, total) is called on this thread between waits and returns
// false to stop. workers 0 picks them by the processors and the memory
// their sums take.
FrameSumResult addFramesOnWorkers(const FrameSumJob& job, imagefiles::Plane* const sums[3],
                                  const std::function<bool(int, int)>& progress, int workers = 0);

// The frames firstFrame .. firstFrame + count - 1 read and measured by a
// sharpness measure on worker threads, each its own run of frames. The
// caller ranks them in frame order, as one frame after another would.
struct FrameMeasure {
    enum State { notReached, unreadable, measured };
    State state = notReached;
    sources::BitmapInfoHeader header;
    double sharpness = 0;
};

struct FrameMeasureResult {
    bool stopped = false;
    bool opened = true;
    std::vector<FrameMeasure> frames;
    // The colour table of the first frame that could be read.
    std::vector<sources::RgbQuad> firstColourTable;
};

FrameMeasureResult measureFramesOnWorkers(
    const std::string& path, std::int64_t firstFrame, int count,
    const std::function<double(const sources::PackedBitmap&)>& measure,
    const std::function<bool(int, int)>& progress, int workers = 0);

}  // namespace nj::stacking
