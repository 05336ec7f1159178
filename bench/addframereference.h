#pragma once
// The plain loops that the frame benchmarks measure the capture code
// against: the same rules written the obvious way.
#include <cstddef>
#include <cstdint>

namespace nj::bench {

// Adds a bottom-up 24-bit frame (blue, green, red) of width x height into
// a top-down plane as the sum of its three bytes, and keeps a copy of it.
void referenceAddMono24(const std::uint8_t* frame, int width, int height, std::int32_t* plane,
                        std::uint8_t* keep);

// The same frame into three planes, one per channel.
void referenceAddColour24(const std::uint8_t* frame, int width, int height, std::int32_t* red,
                          std::int32_t* green, std::int32_t* blue, std::uint8_t* keep);

}  // namespace nj::bench
