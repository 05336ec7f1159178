#include <algorithm>

#include "capture/imageops.h"

namespace nj::capture {

void deriveChannelMasks(WorkingImage& image) {
    constexpr char channelLetters[3] = {'r', 'g', 'b'};
    for (int w = mask16; w <= mask32; ++w) {
        const std::string& text = image.colourMaskText[w];
        for (int c = red; c <= blue; ++c) {
            image.channelMask[c][w] = 0;
            image.channelShift[c][w] = 0;
        }
        bool seen[3]{};
        // Bit j counts from the right end of the text; a 32-bit pixel has no
        // bits beyond 31, so longer texts lose their leading characters.
        const std::size_t bits = std::min<std::size_t>(text.size(), 32);
        for (std::size_t j = 0; j < bits; ++j) {
            const char letter = text[text.size() - 1 - j];
            for (int c = red; c <= blue; ++c) {
                if (letter != channelLetters[c]) continue;
                image.channelMask[c][w] |= std::uint32_t{1} << j;
                if (!seen[c]) {
                    image.channelShift[c][w] = static_cast<std::uint32_t>(j);
                    seen[c] = true;
                }
            }
        }
    }
}

void reloadPaletteTable(WorkingImage& image,
                        const std::vector<std::array<std::uint8_t, 4>>& colourTable) {
    const std::size_t n = std::min<std::size_t>(colourTable.size(), 256);
    for (std::size_t i = 0; i < n; ++i) {
        const auto& entry = colourTable[i];  // blue, green, red, reserved
        if (image.colourImages) {
            image.paletteTable[red][i] = entry[2];
            image.paletteTable[green][i] = entry[1];
            image.paletteTable[blue][i] = entry[0];
        } else {
            image.paletteTable[red][i] = static_cast<std::uint16_t>(entry[0] + entry[1] + entry[2]);
        }
    }
}

}  // namespace nj::capture
