#pragma once
// An independent SER reader for the tests, written from the public
// description of the format (version 3) and sharing no code with the
// program: the 178-byte header, frames of width x height x planes values
// (one byte each up to 8 bits, two bytes from 9 bits on, in the byte order
// the header's LittleEndian field gives: 1 little-endian, 0 big-endian),
// and the optional trailer of one 64-bit UTC time per frame.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace nj::test {

struct SerReference {
    bool valid = false;
    std::string fileId;
    std::int32_t luId = 0, colorId = 0, littleEndian = 0, width = 0, height = 0, depth = 0,
                 frameCount = 0;
    std::string observer, instrument, telescope;
    std::int64_t dateTime = 0, dateTimeUtc = 0;
    std::vector<std::vector<std::uint16_t>> frames;  // values, planes interleaved
    std::vector<std::int64_t> times;                 // empty when the file has no trailer
    std::size_t fileBytes = 0;
};

inline SerReference readSerReference(const std::string& path) {
    SerReference r;
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    r.fileBytes = bytes.size();
    if (bytes.size() < 178) return r;
    const auto u8 = [&](std::size_t at) { return static_cast<std::uint8_t>(bytes[at]); };
    const auto i32 = [&](std::size_t at) {
        return static_cast<std::int32_t>(u8(at) | u8(at + 1) << 8 | u8(at + 2) << 16 |
                                         static_cast<std::uint32_t>(u8(at + 3)) << 24);
    };
    const auto i64 = [&](std::size_t at) {
        std::uint64_t v = 0;
        for (int k = 7; k >= 0; --k) v = v << 8 | u8(at + k);
        return static_cast<std::int64_t>(v);
    };
    r.fileId = bytes.substr(0, 14);
    r.luId = i32(14);
    r.colorId = i32(18);
    r.littleEndian = i32(22);
    r.width = i32(26);
    r.height = i32(30);
    r.depth = i32(34);
    r.frameCount = i32(38);
    r.observer = bytes.substr(42, 40);
    r.instrument = bytes.substr(82, 40);
    r.telescope = bytes.substr(122, 40);
    r.dateTime = i64(162);
    r.dateTimeUtc = i64(170);
    const int planes = r.colorId == 100 || r.colorId == 101 ? 3 : 1;
    const std::size_t valueBytes = r.depth > 8 ? 2 : 1;
    const std::size_t values = static_cast<std::size_t>(r.width) * r.height * planes;
    const std::size_t frameBytes = values * valueBytes;
    if (r.fileId != "LUCAM-RECORDER" || frameBytes == 0 ||
        178 + frameBytes * r.frameCount > bytes.size())
        return r;
    for (std::int32_t f = 0; f < r.frameCount; ++f) {
        std::vector<std::uint16_t> frame(values);
        const std::size_t start = 178 + f * frameBytes;
        for (std::size_t i = 0; i < values; ++i) {
            if (valueBytes == 1) {
                frame[i] = u8(start + i);
            } else {
                const std::uint16_t a = u8(start + 2 * i), b = u8(start + 2 * i + 1);
                frame[i] = static_cast<std::uint16_t>(r.littleEndian ? (b << 8 | a) : (a << 8 | b));
            }
        }
        r.frames.push_back(std::move(frame));
    }
    const std::size_t trailer = 178 + frameBytes * r.frameCount;
    if (bytes.size() >= trailer + 8 * static_cast<std::size_t>(r.frameCount))
        for (std::int32_t f = 0; f < r.frameCount; ++f) r.times.push_back(i64(trailer + 8 * f));
    r.valid = true;
    return r;
}

}  // namespace nj::test
