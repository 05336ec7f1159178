// Raw camera frames in every uncompressed format the V4L2 source converts.
// The first 7 bytes choose the layout a driver would report (format, width,
// height, bytes per line); the rest is the frame.
#include <linux/videodev2.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "sources/v4l2pixels.h"

namespace {

constexpr std::array<std::uint32_t, 9> formats{
    V4L2_PIX_FMT_YUYV,   V4L2_PIX_FMT_UYVY,   V4L2_PIX_FMT_GREY,
    V4L2_PIX_FMT_RGB24,  V4L2_PIX_FMT_BGR24,  V4L2_PIX_FMT_SBGGR8,
    V4L2_PIX_FMT_SGBRG8, V4L2_PIX_FMT_SGRBG8, V4L2_PIX_FMT_SRGGB8};
// Frames of up to 1024 x 1024 keep one run well under a millisecond or so.
constexpr int maxSide = 1024;

int side(const std::uint8_t* p) {
    return (p[0] | (p[1] << 8)) % maxSide + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t layoutBytes = 7;
    if (size < layoutBytes) return 0;
    nj::sources::RawLayout layout;
    layout.pixelFormat = formats[data[0] % formats.size()];
    layout.width = side(data + 1);
    layout.height = side(data + 3);
    layout.bytesPerLine = data[5] | (data[6] << 8);  // 0 or short: the driver did not say
    nj::sources::VideoFrame frame;
    nj::sources::convertFrame(layout, std::span(data + layoutBytes, size - layoutBytes), frame);
    return 0;
}
