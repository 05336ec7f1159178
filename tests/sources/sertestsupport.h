#pragma once
// SER files written by the tests: the 178-byte header, the frames as given
// (values of 8 or 16 bits, top row first) and optionally the capture times.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace nj::test {

struct SerContent {
    std::int32_t colourId = 0;
    std::int32_t bigEndianFlag = 0;
    std::int32_t width = 4;
    std::int32_t height = 3;
    std::int32_t depth = 8;
    std::int32_t claimedFrames = -1;                 // the header's count; -1: the frames given
    std::vector<std::vector<std::uint16_t>> frames;  // values, planes interleaved
    std::vector<std::int64_t> times;                 // 100 ns ticks; empty: no trailer
    std::int64_t startUtc = 0;                       // the header's UTC time
};

inline void putLe(std::string& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline void writeSer(const std::string& path, const SerContent& content) {
    std::string out = "LUCAM-RECORDER";
    putLe(out, 0, 4);  // camera series
    putLe(out, static_cast<std::uint32_t>(content.colourId), 4);
    putLe(out, static_cast<std::uint32_t>(content.bigEndianFlag), 4);
    putLe(out, static_cast<std::uint32_t>(content.width), 4);
    putLe(out, static_cast<std::uint32_t>(content.height), 4);
    putLe(out, static_cast<std::uint32_t>(content.depth), 4);
    const std::int32_t count = content.claimedFrames >= 0
                                   ? content.claimedFrames
                                   : static_cast<std::int32_t>(content.frames.size());
    putLe(out, static_cast<std::uint32_t>(count), 4);
    out += std::string(120, ' ');  // observer, instrument, telescope
    putLe(out, static_cast<std::uint64_t>(content.startUtc), 8);
    putLe(out, static_cast<std::uint64_t>(content.startUtc), 8);
    for (const auto& frame : content.frames)
        for (std::uint16_t v : frame) {
            if (content.depth <= 8) {
                out += static_cast<char>(v);
            } else if (content.bigEndianFlag) {
                out += static_cast<char>(v >> 8);
                out += static_cast<char>(v & 0xFF);
            } else {
                out += static_cast<char>(v & 0xFF);
                out += static_cast<char>(v >> 8);
            }
        }
    for (std::int64_t t : content.times) putLe(out, static_cast<std::uint64_t>(t), 8);
    std::ofstream(path, std::ios::binary) << out;
}

}  // namespace nj::test
