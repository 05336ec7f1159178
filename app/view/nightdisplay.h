#pragma once
// The image view under night vision: the picture in red only (its luminance
// in the red channel) and every text and prompt in one dim red, so that
// nothing on the screen spoils dark-adapted eyes.
#include <cstddef>
#include <cstdint>

namespace nj::app {

inline constexpr std::uint32_t nightTextColour = 0xFF900000;  // dim red

// 0xFFRRGGBB: the pixel's luminance (ITU-R BT.601 weights) as red, no green or blue.
std::uint32_t nightPixel(std::uint32_t rgb);
void toNightPicture(std::uint32_t* pixels, std::size_t count);

// The colour a text or overlay of the view is drawn in.
std::uint32_t viewColour(std::uint32_t colour, bool nightVision);

}  // namespace nj::app
