#pragma once
// What the V4L2 source tests share: a fake device node, YUYV frames, and a
// camera in real time.
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "sources/v4l2fakeio.h"
#include "sources/v4l2source.h"
#include "tests/support/testhost.h"

namespace nj::sources {

inline constexpr const char* camPath = "/dev/video0";

inline FakeV4l2Format yuyv(std::vector<std::pair<int, int>> sizes) {
    return {V4L2_PIX_FMT_YUYV, "YUYV 4:2:2", std::move(sizes), {{1, 30}, {1, 15}}};
}

// A YUYV frame whose every pixel has luma y and no colour.
inline std::vector<std::uint8_t> yuyvFrame(int w, int h, std::uint8_t y) {
    std::vector<std::uint8_t> f(static_cast<std::size_t>(w) * h * 2);
    for (std::size_t i = 0; i < f.size(); i += 2) {
        f[i] = y;
        f[i + 1] = 128;
    }
    return f;
}

class V4l2SourceTest : public testing::Test {
  protected:
    FakeV4l2Device& camera(std::vector<FakeV4l2Format> formats) {
        return io.addDevice(camPath, std::move(formats));
    }
    V4l2Source makeSource() { return V4l2Source(io, host, host, host, camPath, "Test cam"); }

    FakeV4l2Io io;
    test::TestHost host;
};

// A grey camera in real time: 30 frames a second into 4 buffers, each
// frame's pixels holding its sequence number.
class ClockedCameraTest : public V4l2SourceTest {
  protected:
    ClockedCameraTest() { io.useClock(host, host); }
    FakeV4l2Device& greyCamera() {
        FakeV4l2Device& d = camera({{V4L2_PIX_FMT_GREY, "Grey", {{4, 2}}, {{1, 30}, {1, 5}}}});
        d.interval = {1, 30};
        d.frameMaker = [](std::uint32_t sequence) {
            return std::vector<std::uint8_t>(8, static_cast<std::uint8_t>(sequence));
        };
        return d;
    }
};

}  // namespace nj::sources
