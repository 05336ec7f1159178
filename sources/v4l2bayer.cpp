// Bilinear demosaic of 8-bit Bayer mosaics.
#include <cstring>
#include <vector>

#include "sources/v4l2pixels.h"

namespace nj::sources {

namespace {

// The values double as indexes into the rgb array of convertBayerToBgr, so they must stay 0 to 2.
enum Colour : std::uint8_t { red = 0, green = 1, blue = 2 };

// colourAt[row parity][column parity]
using PatternTable = std::uint8_t[2][2];

// Each pattern name spells the colours of the top left 2 x 2 block, row by row.
const PatternTable& patternTable(BayerPattern pattern) {
    static const PatternTable bggr = {{blue, green}, {green, red}};
    static const PatternTable gbrg = {{green, blue}, {red, green}};
    static const PatternTable grbg = {{green, red}, {blue, green}};
    static const PatternTable rggb = {{red, green}, {green, blue}};
    switch (pattern) {
        case BayerPattern::bggr:
            return bggr;
        case BayerPattern::gbrg:
            return gbrg;
        case BayerPattern::grbg:
            return grbg;
        case BayerPattern::rggb:
            break;
    }
    return rggb;
}

// Copies the mosaic into a buffer one pixel larger on every side. The border
// mirrors about the edge pixel (-1 -> 1, w -> w-2), which keeps the colour
// phase of the mosaic, so edge pixels need no special case.
std::vector<std::uint8_t> padMosaic(const std::uint8_t* src, int width, int height,
                                    int bytesPerLine) {
    const int pw = width + 2;
    std::vector<std::uint8_t> padded(static_cast<std::size_t>(pw) * (height + 2));
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = padded.data() + static_cast<std::size_t>(y + 1) * pw;
        // Copies only the width visible pixels; bytesPerLine may be larger, and its padding is
        // skipped.
        std::memcpy(row + 1, src + static_cast<std::size_t>(y) * bytesPerLine, width);
        // With width 4 the padded row has columns 0 to 5: column 0 repeats column 2 and column 5
        // repeats column 3.
        row[0] = row[2];
        row[width + 1] = row[width - 1];
    }
    // The top and bottom borders copy whole padded rows, so this must follow the loop: the corners
    // come from side borders already filled.
    std::memcpy(padded.data(), padded.data() + 2 * static_cast<std::size_t>(pw), pw);
    std::memcpy(padded.data() + static_cast<std::size_t>(height + 1) * pw,
                padded.data() + static_cast<std::size_t>(height - 1) * pw, pw);
    return padded;
}

}  // namespace

void convertBayerToBgr(const std::uint8_t* src, int width, int height, int bytesPerLine,
                       BayerPattern pattern, std::uint8_t* dst) {
    // With a single row or column there is no second pixel to mirror, so the mosaic is shown as
    // grey instead.
    if (width < 2 || height < 2) {
        for (int y = 0; y < height; ++y)
            expandGreyToBgr(src + static_cast<std::size_t>(y) * bytesPerLine, width,
                            dst + static_cast<std::size_t>(y) * width * 3);
        return;
    }
    const PatternTable& at = patternTable(pattern);
    const std::vector<std::uint8_t> padded = padMosaic(src, width, height, bytesPerLine);
    const int pw = width + 2;
    for (int y = 0; y < height; ++y) {
        // Points at image column 0 inside the padded row, so c[-1] and c[width] land on the
        // border.
        const std::uint8_t* c = padded.data() + static_cast<std::size_t>(y + 1) * pw + 1;
        const std::uint8_t* n = c - pw;
        const std::uint8_t* s = c + pw;
        std::uint8_t* d = dst + static_cast<std::size_t>(y) * width * 3;
        const std::uint8_t* rowColours = at[y & 1];
        for (int x = 0; x < width; ++x, d += 3) {
            const std::uint8_t here = rowColours[x & 1];
            std::uint8_t rgb[3];
            // A green pixel has one missing colour beside it and the other above and below. In
            // bggr, the pixel at row 0, column 1 takes blue from its sides and red vertically.
            if (here == green) {
                const int horizontal = (c[x - 1] + c[x + 1] + 1) >> 1;
                const int vertical = (n[x] + s[x] + 1) >> 1;
                const std::uint8_t sideColour = rowColours[(x + 1) & 1];
                rgb[green] = c[x];
                rgb[sideColour] = static_cast<std::uint8_t>(horizontal);
                rgb[sideColour == red ? blue : red] = static_cast<std::uint8_t>(vertical);
            } else {
                // Adding 2 before the shift rounds to nearest: neighbours 10, 11, 12 and 13 sum to
                // 46, and 48 >> 2 gives 12. At a red or blue pixel these four are green, and the
                // diagonal ones hold the opposite colour.
                const int cross = (c[x - 1] + c[x + 1] + n[x] + s[x] + 2) >> 2;
                const int diagonal = (n[x - 1] + n[x + 1] + s[x - 1] + s[x + 1] + 2) >> 2;
                rgb[here] = c[x];
                rgb[green] = static_cast<std::uint8_t>(cross);
                rgb[here == red ? blue : red] = static_cast<std::uint8_t>(diagonal);
            }
            d[0] = rgb[blue];
            d[1] = rgb[green];
            d[2] = rgb[red];
        }
    }
}

}  // namespace nj::sources
