/*
 * Splits a run of video frames among worker threads, either to sum them or to measure them, and
 * gathers the results on the calling thread. Each worker opens the file itself and writes only to
 * its own part or its own frame slots, so no locks are needed; the only shared state that changes
 * is the atomic done counter and the stop flag. The calling thread reports progress until the
 * workers have finished, and only then reads what they left. Results are gathered in worker order,
 * which is also frame order.
 */
#include "stacking/framesum.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "common/workerthreads.h"
#include "stacking/avivideo.h"
#include "stacking/frameadd.h"

namespace nj::stacking {

namespace {

// The workers' own sums take at most this much memory together.
constexpr std::size_t sumMemoryBudget = std::size_t{512} << 20;

// The workers read their frames quietly: what could not be read is
// reported once, in frame order, by the caller.
class NoLog : public host::StatusLogSink {
  public:
    void statusLog(const std::string&) override {}
};

// Written by one worker while it runs and read by the calling thread after all have finished.
// firstAdded stays -1 when the worker added nothing.
struct WorkerPart {
    std::vector<imagefiles::Plane> sums;
    std::vector<std::int64_t> failed;
    int added = 0;
    std::int64_t firstAdded = -1;
    bool opened = true;
};

// Handles registrations begin to end - 1. Frames that cannot be read or do not fit the job's size
// go into failed, and the run carries on with the next one.
void runPart(const FrameSumJob& job, int begin, int end, WorkerPart& part, std::atomic<int>& done,
             const std::atomic<bool>& stop) {
    NoLog quiet;
    AviVideo video(quiet);
    if (!video.open(job.path)) {
        part.opened = false;
        return;
    }
    const int channels = job.colour ? 3 : 1;
    const std::size_t pixels = static_cast<std::size_t>(job.width) * job.height;
    // Allocated only after the file has opened, so a worker that could not open it leaves sums
    // empty.
    part.sums.assign(channels, imagefiles::Plane(pixels, 0));
    imagefiles::Plane* sums[3] = {nullptr, nullptr, nullptr};
    for (int c = 0; c < channels; ++c) sums[c] = &part.sums[c];
    // done is raised in the loop header so that frames left out or failed count as progress too;
    // the continue statements below still pass through it.
    for (int i = begin; i < end && !stop; ++i, ++done) {
        const Registration& r = (*job.registrations)[i];
        if (!r.included) continue;
        const std::int64_t n = job.firstFrame + i;
        const sources::PackedBitmap* frame = video.read(n);
        if (!frame ||
            !addFrameShifted(*frame, sums, job.colour, job.width, job.height, r.shiftX, r.shiftY)) {
            part.failed.push_back(n);
            continue;
        }
        if (part.added++ == 0) part.firstAdded = n;
    }
}

}  // namespace

// Adds into the caller's sums only when every worker opened the file and nobody asked to stop; in
// the other cases they stay as they came in. The registrations and the planes must outlive the
// call, and each plane must hold width x height elements.
FrameSumResult addFramesOnWorkers(const FrameSumJob& job, imagefiles::Plane* const sums[3],
                                  const std::function<bool(int, int)>& progress, int workers) {
    FrameSumResult result;
    const int n = static_cast<int>(job.registrations->size());
    if (n == 0) return result;
    const int channels = job.colour ? 3 : 1;
    const std::size_t partBytes =
        static_cast<std::size_t>(job.width) * job.height * 4 * static_cast<std::size_t>(channels);
    if (workers <= 0) {
        // A 1920 x 1080 colour job needs 24883200 bytes a worker, so the 512 MiB budget allows 21
        // workers. The budget applies only when the caller names no number of workers.
        const std::size_t byMemory =
            std::max<std::size_t>(1, sumMemoryBudget / std::max<std::size_t>(1, partBytes));
        workers = std::min(common::workerCountFor(n),
                           static_cast<int>(std::min<std::size_t>(byMemory, 64)));
    }
    workers = std::clamp(workers, 1, n);
    std::vector<WorkerPart> parts(static_cast<std::size_t>(workers));
    std::atomic<int> done{0};
    std::atomic<bool> stop{false};
    {
        // Consecutive frames per worker: each decodes on from its first
        // frame instead of seeking for every frame.
        common::WorkerThreads threads(workers, [&](int w) {
            // The end of one run is computed like the start of the next, so there are no gaps or
            // overlaps: 100 frames on 3 workers give 0-33, 33-66 and 66-100, ends excluded. The
            // product is taken in 64 bits so that it cannot overflow.
            const int begin = static_cast<int>(static_cast<std::int64_t>(n) * w / workers);
            const int end = static_cast<int>(static_cast<std::int64_t>(n) * (w + 1) / workers);
            runPart(job, begin, end, parts[w], done, stop);
        });
        do {
            // After a stop the loop still waits for the workers to finish, because they write into
            // parts, done and stop, which live in this function.
            if (!progress(std::min(done.load() + 1, n), n)) stop = true;
        } while (!threads.finished(10));
    }
    if (stop) {
        // What the workers had added by then, as the one-thread sum reports it.
        for (const WorkerPart& part : parts) result.added += part.added;
        result.stopped = true;
        return result;
    }
    for (const WorkerPart& part : parts) result.opened = result.opened && part.opened;
    if (!result.opened) return result;
    for (const WorkerPart& part : parts) {
        // Runs are in frame order, so the first part that added anything holds the lowest index.
        if (result.firstAdded < 0) result.firstAdded = part.firstAdded;
        result.added += part.added;
        result.failed.insert(result.failed.end(), part.failed.begin(), part.failed.end());
        for (int c = 0; c < static_cast<int>(part.sums.size()); ++c) {
            std::int32_t* to = sums[c]->data();
            const std::int32_t* from = part.sums[c].data();
            // The addition is done unsigned because it then wraps by definition, where signed
            // overflow would be undefined.
            for (std::size_t i = 0; i < part.sums[c].size(); ++i)
                to[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(to[i]) +
                                                  static_cast<std::uint32_t>(from[i]));
        }
    }
    std::sort(result.failed.begin(), result.failed.end());
    return result;
}

// measure is called from several workers at once, so it must not change shared state without
// guarding it. progress runs only on the calling thread.
FrameMeasureResult measureFramesOnWorkers(
    const std::string& path, std::int64_t firstFrame, int count,
    const std::function<double(const sources::PackedBitmap&)>& measure,
    const std::function<bool(int, int)>& progress, int workers) {
    FrameMeasureResult result;
    if (count <= 0) return result;
    if (workers <= 0) workers = common::workerCountFor(count);
    workers = std::clamp(workers, 1, count);
    // Sized before the threads start: the workers write into their own elements, and a later
    // resize would move these under them. Frames a stop or a failed open leaves out keep the state
    // notReached.
    result.frames.resize(static_cast<std::size_t>(count));
    struct Part {
        bool opened = true;
        int firstRead = -1;
        std::vector<sources::RgbQuad> colourTable;
    };
    std::vector<Part> parts(static_cast<std::size_t>(workers));
    std::atomic<int> done{0};
    std::atomic<bool> stop{false};
    {
        common::WorkerThreads threads(workers, [&](int w) {
            const int begin = static_cast<int>(static_cast<std::int64_t>(count) * w / workers);
            const int end = static_cast<int>(static_cast<std::int64_t>(count) * (w + 1) / workers);
            NoLog quiet;
            AviVideo video(quiet);
            Part& part = parts[w];
            if (!video.open(path)) {
                part.opened = false;
                return;
            }
            for (int i = begin; i < end && !stop; ++i, ++done) {
                FrameMeasure& m = result.frames[i];
                const sources::PackedBitmap* frame = video.read(firstFrame + i);
                if (!frame) {
                    m.state = FrameMeasure::unreadable;
                    continue;
                }
                if (part.firstRead < 0) {
                    part.firstRead = i;
                    // The table is kept per worker because no worker can tell whether an earlier
                    // run has a readable frame; the choice is made after all have finished.
                    part.colourTable = frame->colourTable;
                }
                m.header = frame->header;
                m.sharpness = measure(*frame);
                m.state = FrameMeasure::measured;
            }
        });
        do {
            if (!progress(std::min(done.load() + 1, count), count)) stop = true;
        } while (!threads.finished(10));
    }
    result.stopped = stop;
    bool firstFound = false;
    for (const Part& part : parts) {
        // Unlike the sum, a worker that could not open the file does not discard what the others
        // measured; the caller sees opened false beside their results.
        result.opened = result.opened && part.opened;
        if (!firstFound && part.firstRead >= 0) {
            result.firstColourTable = part.colourTable;
            firstFound = true;
        }
    }
    return result;
}

}  // namespace nj::stacking
