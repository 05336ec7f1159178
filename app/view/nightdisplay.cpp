/*
 * Converts pixels and text colours to red for night vision.
 */
#include "app/view/nightdisplay.h"

namespace nj::app {

std::uint32_t nightPixel(std::uint32_t rgb) {
    const std::uint32_t r = (rgb >> 16) & 0xFF;
    const std::uint32_t g = (rgb >> 8) & 0xFF;
    const std::uint32_t b = rgb & 0xFF;
    // The weights add up to 1000 and 500 rounds to nearest: pure green gives 150185 / 1000 = 150,
    // and white stays at 255, so the result fits the red byte.
    const std::uint32_t luminance = (299 * r + 587 * g + 114 * b + 500) / 1000;
    return 0xFF000000u | (luminance << 16);
}

void toNightPicture(std::uint32_t* pixels, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) pixels[i] = nightPixel(pixels[i]);
}

std::uint32_t viewColour(std::uint32_t colour, bool nightVision) {
    return nightVision ? nightTextColour : colour;
}

}  // namespace nj::app
