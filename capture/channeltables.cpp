/*
 * Fills the image's palette table from a frame's colour table, as three channel values or, in
 * monochrome, as one sum in the red row.
 */
#include <algorithm>

#include "capture/imageops.h"

namespace nj::capture {

void reloadPaletteTable(imagefiles::WorkingImage& image,
                        const std::vector<std::array<std::uint8_t, 4>>& colourTable) {
    // Entries past 256 are ignored; a shorter table leaves the remaining entries as they were.
    const std::size_t n = std::min<std::size_t>(colourTable.size(), 256);
    for (std::size_t i = 0; i < n; ++i) {
        const auto& entry = colourTable[i];  // blue, green, red, reserved
        if (image.colourImages) {
            image.paletteTable[imagefiles::red][i] = entry[2];
            image.paletteTable[imagefiles::green][i] = entry[1];
            image.paletteTable[imagefiles::blue][i] = entry[0];
        } else {
            // The sum can reach 765, too large for a byte.
            image.paletteTable[imagefiles::red][i] =
                static_cast<std::uint16_t>(entry[0] + entry[1] + entry[2]);
        }
    }
}

}  // namespace nj::capture
