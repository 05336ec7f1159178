#include "guiding/guidestarsearch.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "common/rowsquares.h"
#include "common/vectorversions.h"
#include "guiding/patchcorrelation.h"

namespace nj::guiding {

namespace {

// Values this small keep every difference and square well inside 64 bits;
// the sums of the squares are checked as well.
constexpr std::int64_t valueLimit = std::int64_t{1} << 29;

// The default has its ends before its starts, which makes it empty: loops over it do not run.
struct CellRect {
    int u0 = 0, u1 = -1, v0 = 0, v1 = -1;  // offsets from the centre, inclusive
};

// The cells that lay inside the reference image, when they form one
// rectangle (as a patch cut from an image always does).
bool insideRectangle(const capture::ReferencePatch& patch, CellRect& rect) {
    const int h = patch.halfSize;
    rect = {h + 1, -h - 1, h + 1, -h - 1};
    std::size_t count = 0;
    auto inside = patch.inside.begin();
    for (int j = -h; j <= h; ++j)
        for (int i = -h; i <= h; ++i, ++inside) {
            if (!*inside) continue;
            ++count;
            rect.u0 = std::min(rect.u0, i);
            rect.u1 = std::max(rect.u1, i);
            rect.v0 = std::min(rect.v0, j);
            rect.v1 = std::max(rect.v1, j);
        }
    if (count == 0) {
        rect = {};
        return true;
    }
    return count == static_cast<std::size_t>(rect.u1 - rect.u0 + 1) * (rect.v1 - rect.v0 + 1);
}

// out = image - dark over one row (the dark where it has values), and the
// smallest and largest of them. AVX2 at most, as the 16-bit search.
NJ_AVX2_VERSIONS
void rowMinusDark(const std::int32_t* __restrict image, const std::int32_t* __restrict dark,
                  int darkCount, int count, std::int32_t* __restrict out, std::int64_t& low,
                  std::int64_t& high) {
    std::int64_t lo = low, hi = high;
    for (int x = 0; x < darkCount; ++x) {
        const std::int64_t value = std::int64_t{image[x]} - dark[x];
        lo = std::min(lo, value);
        hi = std::max(hi, value);
        out[x] = static_cast<std::int32_t>(value);
    }
    for (int x = darkCount; x < count; ++x) {
        lo = std::min<std::int64_t>(lo, image[x]);
        hi = std::max<std::int64_t>(hi, image[x]);
        out[x] = image[x];
    }
    low = lo;
    high = hi;
}

// What every shift can reach: the patch cells, and the image (minus the
// dark) clipped to the image; w0..w1, r0..r1 are absolute image coordinates.
struct SearchArea {
    const capture::ReferencePatch* patch = nullptr;
    CellRect cells;
    int h = 0, side = 0, width = 0, height = 0, range = 0;
    int w0 = 0, w1 = -1, r0 = 0, r1 = -1, windowWidth = 0;
    std::vector<std::int32_t> window;
    // The smallest and largest of the cells' and the window's values.
    std::int64_t low = std::numeric_limits<std::int32_t>::max();
    std::int64_t high = std::numeric_limits<std::int32_t>::min();

    std::int32_t cell(int u, int v) const {
        return patch->values[static_cast<std::size_t>(v + h) * side + (u + h)];
    }
    std::int32_t image(int x, int y) const {
        return window[static_cast<std::size_t>(y - r0) * windowWidth + (x - w0)];
    }
    // The cells u0..u1, v0..v1 that meet the image at shift (dx, dy).
    CellRect meeting(int dx, int dy) const {
        const int cx = patch->centreX, cy = patch->centreY;
        return {std::max(cells.u0, -cx - dx), std::min(cells.u1, width - 1 - cx - dx),
                std::max(cells.v0, -cy - dy), std::min(cells.v1, height - 1 - cy - dy)};
    }
};

// False when the values do not suit an integer search.
bool takeArea(const imagefiles::WorkingImage& image, const capture::ReferencePatch& patch,
              const std::vector<std::int32_t>* dark, int range, SearchArea& area) {
    area.patch = &patch;
    area.h = patch.halfSize;
    area.side = 2 * area.h + 1;
    area.width = image.imageWidth;
    area.height = image.imageHeight;
    area.range = range;
    if (patch.values.size() != static_cast<std::size_t>(area.side) * area.side ||
        patch.inside.size() != patch.values.size() || !insideRectangle(patch, area.cells) ||
        image.planeRed.size() < static_cast<std::size_t>(area.width) * area.height)
        return false;
    const CellRect& cells = area.cells;
    const int cx = patch.centreX, cy = patch.centreY;
    area.w0 = std::max(0, cx + cells.u0 - range);
    area.w1 = std::min(area.width - 1, cx + cells.u1 + range);
    area.r0 = std::max(0, cy + cells.v0 - range);
    area.r1 = std::min(area.height - 1, cy + cells.v1 + range);
    area.windowWidth = std::max(0, area.w1 - area.w0 + 1);
    area.window.resize(static_cast<std::size_t>(area.windowWidth) *
                       std::max(0, area.r1 - area.r0 + 1));
    for (int y = area.r0; y <= area.r1; ++y) {
        const std::size_t start = static_cast<std::size_t>(y) * area.width + area.w0;
        const int darkCount = dark ? static_cast<int>(std::clamp<std::ptrdiff_t>(
                                         static_cast<std::ptrdiff_t>(dark->size()) -
                                             static_cast<std::ptrdiff_t>(start),
                                         0, area.windowWidth))
                                   : 0;
        rowMinusDark(image.planeRed.data() + start, darkCount > 0 ? dark->data() + start : nullptr,
                     darkCount, area.windowWidth,
                     area.window.data() + static_cast<std::size_t>(y - area.r0) * area.windowWidth,
                     area.low, area.high);
    }
    // The window's values are checked before they are used.
    if (area.low <= -valueLimit || area.high >= valueLimit) return false;
    for (int v = cells.v0; v <= cells.v1; ++v) {
        const std::int32_t* row = &patch.values[static_cast<std::size_t>(v + area.h) * area.side];
        for (int u = cells.u0; u <= cells.u1; ++u) {
            area.low = std::min<std::int64_t>(area.low, row[u + area.h]);
            area.high = std::max<std::int64_t>(area.high, row[u + area.h]);
        }
    }
    if (area.low <= -valueLimit || area.high >= valueLimit) return false;
    // No sum of squared differences may reach 2^63.
    const auto cellCount = static_cast<unsigned __int128>(cells.u1 - cells.u0 + 1) *
                           static_cast<unsigned __int128>(cells.v1 - cells.v0 + 1);
    const auto span =
        static_cast<unsigned __int128>(std::max<std::int64_t>(0, area.high - area.low));
    return cellCount * span * span <=
           static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max());
}

struct RowWindow {
    int patch = 0;   // offset in the patch row
    int window = 0;  // offset in the window row
    int count = 0;
};

// One patch row against one window row at every horizontal shift, so the
// patch row stays in the cache.
NJ_WIDE_VERSIONS
void addRowSquares(const std::int32_t* patchRow, const std::int32_t* windowRow,
                   const RowWindow* windows, int shifts, std::int64_t* sums) {
    // The count is tested before the pointers are formed, because the offsets of a shift with no
    // overlap may lie outside the rows.
    for (int j = 0; j < shifts; ++j)
        if (windows[j].count > 0)
            sums[j] += common::rowSquares(patchRow + windows[j].patch,
                                          windowRow + windows[j].window, windows[j].count);
}

std::vector<std::int64_t> thirtyTwoBitSums(const SearchArea& area) {
    const int range = area.range, shifts = 2 * range + 1;
    const int cx = area.patch->centreX, cy = area.patch->centreY;
    std::vector<RowWindow> windows(shifts);
    for (int j = 0; j < shifts; ++j) {
        const CellRect meet = area.meeting(j - range, 0);
        windows[j] = {meet.u0 + area.h, cx + meet.u0 + j - range - area.w0,
                      std::max(0, meet.u1 - meet.u0 + 1)};
    }
    std::vector<std::int64_t> sums(static_cast<std::size_t>(shifts) * shifts, 0);
    for (int dy = -range; dy <= range; ++dy) {
        const CellRect meet = area.meeting(0, dy);
        std::int64_t* row = sums.data() + static_cast<std::size_t>(dy + range) * shifts;
        for (int v = meet.v0; v <= meet.v1; ++v)
            addRowSquares(
                area.patch->values.data() + static_cast<std::size_t>(v + area.h) * area.side,
                area.window.data() +
                    static_cast<std::size_t>(cy + v + dy - area.r0) * area.windowWidth,
                windows.data(), shifts, row);
    }
    return sums;
}

// Running sums of squares over a rows x columns grid, for the sum over any
// rectangle of it.
class SquareSums {
  public:
    SquareSums(int rows, int columns)
        : stride_(columns + 1), sums_(static_cast<std::size_t>(rows + 1) * stride_, 0) {}
    // Rows are added in order, first to last.
    void addRow(int row, const std::int16_t* values) {
        const std::int64_t* above = &sums_[index(row, 1)];
        std::int64_t* out = &sums_[index(row + 1, 1)];
        std::int64_t rowSum = 0;
        for (int column = 0; column + 1 < stride_; ++column) {
            rowSum += std::int32_t{values[column]} * values[column];
            out[column] = above[column] + rowSum;
        }
    }
    // Rows [row0, row1), columns [column0, column1).
    std::int64_t rectangle(int row0, int column0, int row1, int column1) const {
        if (row0 >= row1 || column0 >= column1) return 0;
        return sums_[index(row1, column1)] - sums_[index(row0, column1)] -
               sums_[index(row1, column0)] + sums_[index(row0, column0)];
    }

  private:
    std::size_t index(int row, int column) const {
        return static_cast<std::size_t>(row) * stride_ + column;
    }
    int stride_;
    std::vector<std::int64_t> sums_;
};

// The sum of (p - w)^2 is the sum of p^2 plus the sum of w^2 less twice the
// sum of p * w. Taking one middle value c from every patch and image value
// changes no difference, and leaves values of at most 16 bits when their
// span is at most 16 bits. Image pixels outside the image are zero there,
// so they add nothing to the products nor the image's squares; the patch's
// squares are summed over the cells that meet the image.
std::optional<std::vector<std::int64_t>> sixteenBitSums(const SearchArea& area) {
    const CellRect& cells = area.cells;
    const int columns = cells.u1 - cells.u0 + 1, rows = cells.v1 - cells.v0 + 1;
    if (!patchCorrelationAvailable() || columns <= 0 || rows <= 0) return std::nullopt;
    const std::int64_t middle = area.low + (area.high - area.low) / 2;
    const std::int64_t largest = std::max(area.high - middle, middle - area.low);
    constexpr std::int64_t sixteenBits = std::numeric_limits<std::int16_t>::max();
    if (largest > sixteenBits) return std::nullopt;

    const int range = area.range, shifts = 2 * range + 1;
    PatchCorrelation job;
    job.patchStride = (columns + 15) / 16 * 16;
    job.rows = rows;
    job.windowStride = job.patchStride + 2 * range;
    job.shiftsX = job.shiftsY = shifts;
    const int blocks = job.patchStride / 16;
    job.blocksPerWiden =
        largest == 0
            ? blocks
            : static_cast<int>(std::clamp<std::int64_t>(
                  std::numeric_limits<std::int32_t>::max() / (2 * largest * largest), 1, blocks));
    std::vector<std::int16_t> patch16(static_cast<std::size_t>(rows) * job.patchStride, 0);
    SquareSums patchSquares(rows, columns);
    for (int a = 0; a < rows; ++a) {
        const std::int32_t* row =
            &area.patch->values[static_cast<std::size_t>(cells.v0 + a + area.h) * area.side +
                                cells.u0 + area.h];
        std::int16_t* out = &patch16[static_cast<std::size_t>(a) * job.patchStride];
        for (int b = 0; b < columns; ++b) out[b] = static_cast<std::int16_t>(row[b] - middle);
        patchSquares.addRow(a, out);
    }
    // Window cell (a, b) is image pixel (x0 + b, y0 + a); pixels outside
    // the image stay zero.
    const int windowRows = rows + 2 * range, windowColumns = columns + 2 * range;
    const int x0 = area.patch->centreX + cells.u0 - range;
    const int y0 = area.patch->centreY + cells.v0 - range;
    std::vector<std::int16_t> window16(static_cast<std::size_t>(windowRows) * job.windowStride, 0);
    SquareSums windowSquares(windowRows, windowColumns);
    for (int a = 0; a < windowRows; ++a) {
        std::int16_t* out = &window16[static_cast<std::size_t>(a) * job.windowStride];
        if (const int y = y0 + a; y >= area.r0 && y <= area.r1) {
            const std::int32_t* row =
                &area.window[static_cast<std::size_t>(y - area.r0) * area.windowWidth];
            for (int x = area.w0; x <= area.w1; ++x)
                out[x - x0] = static_cast<std::int16_t>(row[x - area.w0] - middle);
        }
        windowSquares.addRow(a, out);
    }
    job.patch = patch16.data();
    job.window = window16.data();
    std::vector<std::int64_t> sums(static_cast<std::size_t>(shifts) * shifts);
    correlatePatch(job, sums.data());
    for (int dy = -range; dy <= range; ++dy)
        for (int dx = -range; dx <= range; ++dx) {
            const CellRect meet = area.meeting(dx, dy);
            std::int64_t& sum = sums[static_cast<std::size_t>(dy + range) * shifts + dx + range];
            sum = patchSquares.rectangle(meet.v0 - cells.v0, meet.u0 - cells.u0,
                                         meet.v1 - cells.v0 + 1, meet.u1 - cells.u0 + 1) +
                  windowSquares.rectangle(dy + range, dx + range, dy + range + rows,
                                          dx + range + columns) -
                  2 * sum;
        }
    return sums;
}

}  // namespace

std::optional<std::vector<std::int64_t>> guideShiftSums(const imagefiles::WorkingImage& image,
                                                        const capture::ReferencePatch& patch,
                                                        const std::vector<std::int32_t>* dark,
                                                        int range, GuideSearchMethod method) {
    SearchArea area;
    if (range < 0 || !takeArea(image, patch, dark, range, area)) return std::nullopt;
    if (method == GuideSearchMethod::fastest)
        if (auto sums = sixteenBitSums(area)) return sums;
    return thirtyTwoBitSums(area);
}

capture::AlignOffset findGuideShift(const imagefiles::WorkingImage& image,
                                    const capture::ReferencePatch& patch,
                                    const std::vector<std::int32_t>* dark, int range,
                                    GuideSearchMethod method) {
    const std::optional<std::vector<std::int64_t>> sums =
        guideShiftSums(image, patch, dark, range, method);
    if (!sums) return capture::findPatchOffset(image, patch, dark, {0, 0}, range);
    const int shifts = 2 * range + 1;
    capture::AlignOffset best{0, 0};
    double bestSum = 1e33;
    for (int j = 0; j < shifts * shifts; ++j)
        if (static_cast<double>((*sums)[j]) < bestSum) {
            bestSum = static_cast<double>((*sums)[j]);
            best = {j % shifts - range, j / shifts - range};
        }
    return best;
}

}  // namespace nj::guiding
