#include "stacking/bandsum.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <mutex>

#include "common/workerthreads.h"
#include "stacking/sumkernels.h"

namespace nj::stacking {

namespace {

// The rows of one band, this long so that a band of every file stays in
// the cache while it is added.
constexpr std::size_t bandBytes = 1 << 20;

struct BandJob {
    BandJob(const std::vector<BandSumFile>& files_, const std::array<std::int32_t*, 3>& sums_,
            int width_, int height_, int bandRows_, std::vector<bool> skipped_)
        : files(files_),
          sums(sums_),
          width(width_),
          height(height_),
          bandRows(bandRows_),
          bands((height_ + bandRows_ - 1) / bandRows_),
          skipped(std::move(skipped_)),
          failed(std::make_unique<std::atomic<bool>[]>(files_.size())) {}
    const std::vector<BandSumFile>& files;
    const std::array<std::int32_t*, 3>& sums;
    int width;
    int height;
    int bandRows;
    int bands;
    std::vector<bool> skipped;  // failed in an earlier run: left out
    bool withinLimit = false;   // no sum can reach the int32 limit
    std::atomic<int> nextBand{0};
    std::atomic<bool> stop{false};
    std::unique_ptr<std::atomic<bool>[]> failed;
    std::mutex mutex;
    std::size_t saturated = 0;
};

// Reads, for every channel, the source rows the band needs, then adds them:
// a file is added to a band whole or not at all.
bool addFileBand(BandJob& job, const BandSumFile& file, int first, int end,
                 std::array<std::vector<std::int32_t>, 3>& scratch, std::size_t& saturated) {
    const SourceRows rows =
        sourceRowsFor(job.width, job.height, file.shiftX, file.shiftY, first, end);
    if (rows.count == 0) return true;
    const std::size_t elements = static_cast<std::size_t>(rows.count) * job.width;
    for (int c = 0; c < file.channels; ++c) {
        if (scratch[c].size() < elements) scratch[c].resize(elements);
        if (!imagefiles::readFitsPixelRows(file.sources[c], rows.first, rows.count,
                                           scratch[c].data()))
            return false;
    }
    for (int c = 0; c < file.channels; ++c) {
        saturated +=
            addShiftedRows(job.sums[c], scratch[c].data(), rows.first, job.width, job.height,
                           file.shiftX, file.shiftY, first, end, job.withinLimit);
    }
    return true;
}

void runBands(BandJob& job) {
    std::array<std::vector<std::int32_t>, 3> scratch;
    std::size_t saturated = 0;
    for (int band = job.nextBand++; band < job.bands && !job.stop; band = job.nextBand++) {
        const int first = band * job.bandRows;
        const int end = std::min(job.height, first + job.bandRows);
        for (std::size_t i = 0; i < job.files.size() && !job.stop; ++i) {
            if (job.skipped[i] || job.failed[i]) continue;
            if (!addFileBand(job, job.files[i], first, end, scratch, saturated))
                job.failed[i] = true;
        }
    }
    const std::lock_guard<std::mutex> lock(job.mutex);
    job.saturated += saturated;
}

// Sums starting at 0 of 8- and 16-bit files (values 0 .. 65535, whatever
// their scaling) stay below the int32 limit while the files are few enough.
bool sumsStayWithinLimit(const std::vector<BandSumFile>& files) {
    std::int64_t largest = 0;
    for (const BandSumFile& f : files) {
        std::int64_t fileLargest = 0;
        for (int c = 0; c < f.channels; ++c) {
            const int bitpix = f.sources[c].layout.bitpix;
            if (bitpix != 8 && bitpix != 16) return false;
            fileLargest = std::max<std::int64_t>(fileLargest, bitpix == 8 ? 0xFF : 0xFFFF);
        }
        largest += fileLargest;
        if (largest > std::numeric_limits<std::int32_t>::max()) return false;
    }
    return true;
}

// One run over the bands; false when Escape stopped it.
bool runJob(BandJob& job, int workers, host::Host& host,
            const std::function<bool()>& stopRequested) {
    common::WorkerThreads threads(std::min(workers, job.bands), [&job](int) { runBands(job); });
    do {
        host.pumpMessagesUntil(host.processClockMs());
        if (stopRequested && stopRequested()) job.stop = true;
    } while (!threads.finished(10));
    return !job.stop;
}

}  // namespace

BandSumResult addFilesInBands(const std::vector<BandSumFile>& files,
                              const std::array<std::int32_t*, 3>& sums, int width, int height,
                              host::Host& host, const std::function<bool()>& stopRequested,
                              int workers) {
    BandSumResult result;
    result.failed.assign(files.size(), false);
    if (files.empty() || width <= 0 || height <= 0) return result;
    int channels = 1;
    for (const BandSumFile& f : files) channels = std::max(channels, f.channels);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4 * channels;
    if (workers <= 0) workers = common::workerCountFor(height);
    // Bands small enough to stay in the cache, and a few per worker, so
    // that a worker slowed down by others on the machine holds no one up.
    const std::size_t cacheRows = std::max<std::size_t>(1, bandBytes / rowBytes);
    const int bandRows = static_cast<int>(std::clamp<std::size_t>(
        std::min(cacheRows, static_cast<std::size_t>(height) / (4 * workers)), 1, height));
    const int bands = (height + bandRows - 1) / bandRows;

    // The sums start at 0 (they are new planes, or cleared below).
    const bool withinLimit = sumsStayWithinLimit(files);
    auto newJob = [&](int rowsPerBand, std::vector<bool> skipped) {
        auto job =
            std::make_unique<BandJob>(files, sums, width, height, rowsPerBand, std::move(skipped));
        job->withinLimit = withinLimit;
        return job;
    };
    std::unique_ptr<BandJob> job = newJob(bandRows, std::vector<bool>(files.size(), false));
    if (!runJob(*job, workers, host, stopRequested)) {
        result.stopped = true;
        return result;
    }
    bool anyFailed = false;
    for (std::size_t i = 0; i < files.size(); ++i) anyFailed = anyFailed || job->failed[i];
    if (anyFailed && bands > 1) {
        // A file that could be read for some bands and not for others would
        // be half added: the sum starts again without the files that
        // failed, one whole file at a time.
        std::vector<bool> skipped(files.size());
        for (std::size_t i = 0; i < files.size(); ++i) skipped[i] = job->failed[i];
        for (int c = 0; c < channels; ++c)
            if (sums[c]) std::fill_n(sums[c], static_cast<std::size_t>(width) * height, 0);
        job = newJob(height, std::move(skipped));
        if (!runJob(*job, 1, host, stopRequested)) {
            result.stopped = true;
            return result;
        }
        for (std::size_t i = 0; i < files.size(); ++i)
            job->failed[i] = job->failed[i] || job->skipped[i];
    }
    result.saturated = job->saturated;
    for (std::size_t i = 0; i < files.size(); ++i) result.failed[i] = job->failed[i];
    return result;
}

}  // namespace nj::stacking
