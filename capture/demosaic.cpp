/*
 * Rebuilds colour from a raw mosaic: at each inner pixel it estimates all four sites of the 2 x 2
 * pattern from the neighbours, then mixes them through one matrix row per channel.
 */
#include "capture/demosaic.h"

#include <algorithm>

namespace nj::capture {

void demosaicRaw(imagefiles::WorkingImage& image, const ColourMatrix& matrix) {
    const int w = image.imageWidth;
    const int h = image.imageHeight;
    if (w < 3 || h < 3 || !image.colourImages) return;
    // A copy, because the loop overwrites planeGreen while later pixels still need its raw
    // neighbours.
    const imagefiles::Plane t = image.planeGreen;
    for (int y = 1; y <= h - 2; ++y) {
        for (int x = 1; x <= w - 2; ++x) {
            const std::size_t m = static_cast<std::size_t>(y) * w + x;
            const double c = t[m];
            const double hor = (static_cast<double>(t[m - 1]) + t[m + 1]) / 2;
            const double ver = (static_cast<double>(t[m - w]) + t[m + w]) / 2;
            const double diag =
                (static_cast<double>(t[m - w - 1]) + t[m + w - 1] + t[m - w + 1] + t[m + w + 1]) /
                4;
            std::array<double, 4> s;
            // The parity of x and y tells which site the pixel is. At x = 3, y = 2 the result is
            // 1, the second site, so the first comes from left and right, the fourth from above
            // and below, and the third from the diagonals.
            switch ((x % 2) + 2 * (y % 2)) {
                case 0:
                    s = {c, hor, ver, diag};
                    break;
                case 1:
                    s = {hor, c, diag, ver};
                    break;
                case 2:
                    s = {ver, diag, c, hor};
                    break;
                default:
                    s = {diag, ver, hor, c};
                    break;
            }
            for (int channel = 0; channel < 3; ++channel) {
                const auto& k = matrix[channel];
                // The wide clamp below keeps the conversion to long long defined for huge sums. A
                // result of 300.7 becomes 300 and then 255.
                const double v = s[0] * k[0] + s[1] * k[1] + s[2] * k[2] + s[3] * k[3] + k[4];
                // Truncate toward zero first, then limit to the byte range.
                const auto value = static_cast<long long>(std::clamp(v, -1e18, 1e18));
                image.plane(channel)[m] = static_cast<std::int32_t>(std::clamp(value, 0LL, 255LL));
            }
        }
    }
}

}  // namespace nj::capture
