#pragma once
// Video files for the AVI tool tests: 8-bit or 24-bit frames of the sky
// simulator moved by known whole-pixel shifts, written with our AVI writer,
// and a frame that cannot be decoded where a test asks for one.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "sources/avifilewriter.h"
#include "sources/skysimulator.h"
#include "tests/stacking/stackingtestsupport.h"

namespace nj::stacking::test {

inline constexpr int videoWidth = 96;
inline constexpr int videoHeight = 72;

// One simulated frame as 8-bit grey, top row first.
inline std::vector<std::int32_t> skyFrame(int width = videoWidth, int height = videoHeight,
                                          std::uint64_t seed = 7) {
    sources::SkyParameters parameters;
    parameters.width = width;
    parameters.height = height;
    parameters.seed = seed;
    parameters.starCount = 12;
    parameters.brightestPeakRate = 200.0;
    sources::SkySimulator sky(parameters);
    const sources::SkyFrame frame = sky.render(0.0, 1.0);
    std::vector<std::int32_t> plane(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < plane.size(); ++i)
        plane[i] = std::min<std::int32_t>(frame.topDownBgr[3 * i + 2], 255);
    return plane;
}

struct VideoFrames {
    int width = videoWidth;
    int height = videoHeight;
    int bits = 8;  // 8: grey bytes; 24: the three bytes red = v, green = v / 2, blue = v / 4
    std::vector<std::vector<std::int32_t>> frames;  // top row first, values 0..255
    // Frames stored as garbage that no decoder takes (the file is MJPEG then).
    std::set<int> broken;
};

// A grey JPEG of the frame at the best quality (a flat frame comes back exact).
inline std::vector<std::uint8_t> jpegFrame(const VideoFrames& video, int f) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = static_cast<JDIMENSION>(video.width);
    info.image_height = static_cast<JDIMENSION>(video.height);
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(video.width));
    for (int y = 0; y < video.height; ++y) {
        for (int x = 0; x < video.width; ++x)
            row[x] = static_cast<JSAMPLE>(
                video.frames[f][static_cast<std::size_t>(y) * video.width + x]);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    std::vector<std::uint8_t> bytes(out, out + size);
    jpeg_destroy_compress(&info);
    std::free(out);
    return bytes;
}

inline std::vector<std::uint8_t> bottomUp(const VideoFrames& video, int f) {
    const std::size_t stride = sources::dibStride(video.width, video.bits);
    std::vector<std::uint8_t> bytes(stride * video.height, 0);
    for (int y = 0; y < video.height; ++y) {
        std::uint8_t* row = bytes.data() + static_cast<std::size_t>(video.height - 1 - y) * stride;
        for (int x = 0; x < video.width; ++x) {
            const auto v = static_cast<std::uint8_t>(
                video.frames[f][static_cast<std::size_t>(y) * video.width + x]);
            if (video.bits == 8) {
                row[x] = v;
            } else {
                row[3 * x] = static_cast<std::uint8_t>(v / 4);
                row[3 * x + 1] = static_cast<std::uint8_t>(v / 2);
                row[3 * x + 2] = v;
            }
        }
    }
    return bytes;
}

inline bool writeVideo(const std::string& path, const VideoFrames& video) {
    sources::AviFilePtr file = sources::CreateAviFile(path);
    if (!file) return false;
    sources::AviStreamHeader header;
    const bool mjpeg = !video.broken.empty();
    header.fccHandler =
        mjpeg ? sources::fourCC('M', 'J', 'P', 'G') : sources::fourCC('D', 'I', 'B', ' ');
    header.rate = 25;
    header.frame = {0, 0, video.width, video.height};
    sources::BitmapInfoHeader format;
    format.width = video.width;
    format.height = video.height;
    format.bitCount = static_cast<std::uint16_t>(video.bits);
    format.sizeImage =
        static_cast<std::uint32_t>(sources::dibStride(video.width, video.bits) * video.height);
    if (mjpeg) {
        format.compression = sources::fourCC('M', 'J', 'P', 'G');
        format.bitCount = 24;
    }
    std::vector<sources::RgbQuad> grey;
    if (video.bits == 8 && !mjpeg) {
        format.clrUsed = 256;
        for (int i = 0; i < 256; ++i) {
            const auto v = static_cast<std::uint8_t>(i);
            grey.push_back({v, v, v, 0});
        }
    }
    if (sources::CreateStream(*file, header) != sources::AviStatus::ok ||
        sources::SetFormat(*file, format, grey) != sources::AviStatus::ok)
        return false;
    for (int f = 0; f < static_cast<int>(video.frames.size()); ++f) {
        std::vector<std::uint8_t> bytes = mjpeg ? jpegFrame(video, f) : bottomUp(video, f);
        if (video.broken.count(f)) bytes.assign(500, 0x5A);
        if (sources::WriteFrame(*file, f, bytes) != sources::AviStatus::ok) return false;
    }
    return sources::ReleaseFile(file) == sources::AviStatus::ok;
}

// The frame content moved right by dx and down by dy.
inline std::vector<std::int32_t> shifted(const std::vector<std::int32_t>& plane, int dx, int dy,
                                         int width = videoWidth, int height = videoHeight) {
    return movedPlane(plane, width, height, dx, dy);
}

}  // namespace nj::stacking::test
