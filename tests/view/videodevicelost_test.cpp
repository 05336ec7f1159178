// A device that goes away during "Record video...": the recording ends at
// once with the capture's "no longer accessible" message instead of waiting
// for a stall, the frames written so far stay in a whole file, and the
// source is let go as after a capture that lost it.
#include <gtest/gtest.h>

#include <linux/videodev2.h>

#include <cstdio>
#include <functional>
#include <memory>

#include "app/view/nightjarview.h"
#include "capture/capturecommands.h"
#include "sources/v4l2fakeio.h"
#include "sources/v4l2source.h"
#include "sources/wdmsource.h"
#include "tests/sources/serreference.h"
#include "tests/support/devicetests.h"
#include "tests/support/tempdir.h"
#include "tests/support/testhost.h"

namespace nj::app {
namespace {

constexpr int width = 40;
constexpr int height = 30;

// ffprobe's count of the video frames an AVI file holds; -1 when it cannot read it.
long long probedFrames(const std::string& path) {
    const std::string command =
        "ffprobe -v error -select_streams v:0 -count_packets "
        "-show_entries stream=nb_read_packets -of csv=p=0 '" +
        path + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char line[128] = {};
    const bool read = fgets(line, sizeof line, pipe) != nullptr;
    const int status = pclose(pipe);
    if (!read || status != 0) return -1;
    char* end = nullptr;
    const long long n = std::strtoll(line, &end, 10);
    return end == line ? -1 : n;
}

class VideoDeviceLost : public ::testing::Test {
  protected:
    void SetUp() override { view.captureSettings.imageDirectory = dir.dir(); }

    // "Record video..." without a limit into name; whenDelivered runs once
    // the status bar shows at least 5 frames written.
    void record(const std::string& name, int format, std::function<void()> whenDelivered) {
        host.answerDialog<capture::VideoRecordDialog>(
            [name, format](capture::VideoRecordDialog& d) {
                d.settings.namePattern = name;
                d.settings.format = format;
                return true;
            });
        if (whenDelivered) {
            check_ = [this, whenDelivered] {
                long long written = 0;
                if (!host.statusFields.empty())
                    std::sscanf(host.statusFields.back().c_str(), "Video %lld", &written);
                if (written >= 5)
                    whenDelivered();
                else
                    host.schedule(host.now() + 250, check_);
            };
            host.schedule(host.now() + 250, check_);
        }
        view.runCommand(capture::recordVideoKey);
        ASSERT_FALSE(view.videoCommand.recording());
    }

    // The frames of the totals line, -1 without one for path.
    long long totalWritten(const std::string& path) const {
        const std::string prefix = "Video recorded: " + path + ", ";
        for (const std::string& line : host.logLines)
            if (line.rfind(prefix, 0) == 0) return std::atoll(line.c_str() + prefix.size());
        return -1;
    }

    void expectLostReported(const std::string& deviceName, long long written) {
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0], "The video capture device is no longer accessible:\n" +
                                        deviceName + "\nThe recording has been stopped after " +
                                        std::to_string(written) + " frames.");
        EXPECT_TRUE(host.logged("Capture device lost: " + deviceName));
        EXPECT_EQ(view.connectedSource(), nullptr);
        EXPECT_EQ(host.titles.back(), capture::normalWindowTitle);
    }

    // The header's count is the frames written, and the file is exactly the
    // header, those frames and their times.
    void expectWholeSer(const std::string& path, int depth, long long written) {
        const test::SerReference r = test::readSerReference(path);
        ASSERT_TRUE(r.valid) << path;
        EXPECT_EQ(r.frameCount, written);
        const std::size_t frameBytes = std::size_t{width} * height * (depth > 8 ? 2 : 1);
        EXPECT_EQ(r.fileBytes, 178 + (frameBytes + 8) * static_cast<std::size_t>(r.frameCount));
    }

    test::TempDir dir;
    test::TestHost host;
    CNightjarView view{host};
    std::function<void()> check_;
};

TEST_F(VideoDeviceLost, AV4l2CameraPulledOutEndsTheRecordingAtOnce) {
    sources::FakeV4l2Io io;
    io.useSteadyClock();
    sources::FakeV4l2Device& d =
        io.addDevice("/dev/video0", {{V4L2_PIX_FMT_Y16, "", {{width, height}}, {{1, 200}}}});
    d.interval = {1, 200};
    d.frameMaker = [](std::uint32_t n) {
        return std::vector<std::uint8_t>(width * height * 2, static_cast<std::uint8_t>(n));
    };
    ASSERT_TRUE(view.connectSource(
        std::make_unique<sources::V4l2Source>(io, host, host, host, "/dev/video0", "Mono cam"), 1));
    record("unplugged", 0, [&] { io.unplug("/dev/video0"); });

    const std::string path = dir.file("unplugged.ser");
    const long long written = totalWritten(path);
    ASSERT_GE(written, 5);
    expectLostReported("Mono cam", written);
    expectWholeSer(path, 16, written);
}

// The device's pipeline posts an error, or the end of its stream, after a
// number of frames.
TEST_F(VideoDeviceLost, AGstreamerDeviceThatFailsOrEndsEndsTheRecordingAtOnce) {
    test::useSharedGstreamerRegistry();
    struct Case {
        const char* what;
        std::string pipeline;
        int format;  // 0 SER, 1 AVI
    };
    const std::string caps =
        " ! capsfilter caps=video/x-raw,format=GRAY8,width=" + std::to_string(width) +
        ",height=" + std::to_string(height) + ",framerate=100/1";
    const Case cases[] = {
        {"error", "videotestsrc is-live=true pattern=snow ! identity error-after=40" + caps, 0},
        {"end", "videotestsrc is-live=true pattern=snow num-buffers=40" + caps, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.messages.clear();
        host.logLines.clear();
        ASSERT_TRUE(view.connectSource(
            std::make_unique<sources::WdmSource>(
                host, host, sources::WdmDevice{"Test pattern", c.pipeline, nullptr}),
            1));
        const std::string name = std::string("gone-") + c.what;
        record(name, c.format, nullptr);
        const std::string path = dir.file(name + (c.format == 1 ? ".avi" : ".ser"));
        const long long written = totalWritten(path);
        ASSERT_GT(written, 0);
        EXPECT_LE(written, 40);
        expectLostReported("Test pattern", written);
        if (c.format == 1)
            EXPECT_EQ(probedFrames(path), written);
        else
            expectWholeSer(path, 8, written);
    }
}

}  // namespace
}  // namespace nj::app
