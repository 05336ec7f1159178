#pragma once
// Adding the pixels of a series of FITS files on every processor. Each
// worker thread takes a band of rows of the sum and adds that band of every
// file in file order, so each sum element sees the same additions in the
// same order as one file after another would give: the sums and the count
// of elements held at the int32 limit are the same.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "host/host.h"
#include "imagefiles/fitsreader.h"

namespace nj::stacking {

struct BandSumFile {
    std::array<imagefiles::FitsPixelSource, 3> sources;  // by channel
    int channels = 1;
    int shiftX = 0;
    int shiftY = 0;
};

struct BandSumResult {
    bool stopped = false;       // Escape ended it: the sums are partial
    std::size_t saturated = 0;  // additions held at the int32 limit
    std::vector<bool> failed;   // files whose pixels could not be read: not added
};

// Adds every file into the width x height sums (one per channel), which
// hold 0 on entry: when the files are 8- or 16-bit and few enough for no sum
// to reach the int32 limit, the adds leave out the limit test. The
// calling (window) thread takes input while it waits; stopRequested is asked
// between its waits. workers 0 picks one per processor.
BandSumResult addFilesInBands(const std::vector<BandSumFile>& files,
                              const std::array<std::int32_t*, 3>& sums, int width, int height,
                              host::Host& host, const std::function<bool()>& stopRequested,
                              int workers = 0);

}  // namespace nj::stacking
