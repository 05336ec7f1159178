// "Record video..." through the view's own command wiring: the settings
// dialog, the sky simulator's planet streamed into the file, the progress
// in the caption and the status bar, the totals in the log.
#include <gtest/gtest.h>

#include <linux/videodev2.h>
#include "app/view/nightjarview.h"
#include "capture/capturecommands.h"
#include "sources/simulatorsource.h"

#include "sources/v4l2fakeio.h"
#include "sources/v4l2source.h"
#include "sources/wdmsource.h"
#include "tests/sources/serreference.h"
#include "tests/support/devicetests.h"
#include "tests/support/tempdir.h"
#include "tests/support/testhost.h"

namespace nj::app {
namespace {

// The command is driven from start to finish: the dialog answer is queued first, and runCommand
// returns only once the recording has ended, so the file, the log and the captions can be checked
// straight after it.
TEST(VideoRecordCommand, RecordsThePlanetWithItsProgressShownAndItsTotalsLogged) {
    test::TempDir dir;
    test::TestHost host;
    CNightjarView view(host);
    // The trailing slash must not be doubled in the file name: the check on the logged path
    // expects a single one before the name.
    view.captureSettings.imageDirectory = dir.dir() + "/";
    // With no source connected there is nothing to record from, so the command starts out
    // disabled.
    EXPECT_FALSE(view.commandState(capture::recordVideoKey).enabled);
    view.deviceSettings.planet.enabled = true;
    view.deviceSettings.planet.width = 96;
    view.deviceSettings.planet.height = 64;
    view.deviceSettings.planet.frameRateHz = 250;
    view.deviceSettings.planet.pixelDepth = 16;
    ASSERT_TRUE(view.connectSource(std::make_unique<sources::SimulatorSource>(host, host)));
    ASSERT_TRUE(view.commandState(capture::recordVideoKey).enabled);
    EXPECT_FALSE(view.commandState(capture::stopVideoKey).enabled);

    // The answer has to be in place before runCommand, which opens the dialog; returning true
    // accepts the settings. The format is left alone, and a .ser file is expected from that.
    host.answerDialog<capture::VideoRecordDialog>([](capture::VideoRecordDialog& d) {
        d.settings.frameLimit = 80;
        d.settings.namePattern = "jupiter_%Y-%m-%dT%H-%M-%S";
        return true;
    });
    view.runCommand(capture::recordVideoKey);

    // The name the log gives, made from the pattern and the start time.
    std::string path;
    // The prefix is 14 characters long, so substr(14) leaves just the path. Searching with rfind
    // from position 0 can match only at the start of the line.
    for (const std::string& line : host.logLines)
        if (line.rfind("Record video: ", 0) == 0) path = line.substr(14);
    // The year is filled in from the clock, so only its first two digits are compared.
    EXPECT_EQ(path.rfind(dir.dir() + "/jupiter_20", 0), 0u) << path;
    EXPECT_EQ(path.substr(path.size() - 4), ".ser");
    const test::SerReference r = test::readSerReference(path);
    ASSERT_TRUE(r.valid) << path;
    EXPECT_EQ(r.width, 96);
    EXPECT_EQ(r.depth, 16);
    EXPECT_EQ(r.frameCount, 80);                                // at 250 fps nothing is dropped
    EXPECT_EQ(view.deviceSettings.videoRecord.frameLimit, 80);  // kept for the next time

    // The progress caption is gone again by the end, so the whole list of titles is searched for
    // it, while the last title must be the normal one.
    bool captioned = false;
    for (const std::string& t : host.titles)
        captioned |= t.rfind("Nightjar - recording video: ", 0) == 0;
    EXPECT_TRUE(captioned);
    // front() and back() on an empty vector are undefined, hence an assertion that ends the test
    // here.
    ASSERT_FALSE(host.statusFields.empty());
    EXPECT_EQ(host.statusFields.front().rfind("Video ", 0), 0u);
    EXPECT_EQ(host.statusFields.back(), "");
    bool totals = false;
    for (const std::string& line : host.logLines)
        totals |= line.rfind("Video recorded: " + path + ", 80 frames, 0 dropped, ", 0) == 0;
    EXPECT_TRUE(totals);
    EXPECT_EQ(host.titles.back(), capture::normalWindowTitle);
}

// The caps filter fixes 16-bit grey at 48 x 32, and the file header must show the same width and
// depth. At 100 frames a second the 25 frames span a quarter of a second.
TEST(VideoRecordCommand, RecordsAGstreamerDeviceAtItsOwnDepth) {
    test::useSharedGstreamerRegistry();
    test::TempDir dir;
    test::TestHost host;
    CNightjarView view(host);
    view.captureSettings.imageDirectory = dir.dir() + "/";
    auto source = std::make_unique<sources::WdmSource>(
        host, host,
        sources::WdmDevice{"Test pattern",
                           "videotestsrc is-live=true pattern=snow ! capsfilter "
                           "caps=video/x-raw,format=GRAY16_LE,width=48,height=32,framerate=100/1",
                           nullptr});
    ASSERT_TRUE(view.connectSource(std::move(source), 1));
    ASSERT_TRUE(view.commandState(capture::recordVideoKey).enabled);
    host.answerDialog<capture::VideoRecordDialog>([](capture::VideoRecordDialog& d) {
        d.settings.frameLimit = 25;
        d.settings.namePattern = "moon";
        return true;
    });
    view.runCommand(capture::recordVideoKey);
    const test::SerReference r = test::readSerReference(dir.file("moon.ser"));
    ASSERT_TRUE(r.valid);
    EXPECT_EQ(r.width, 48);
    EXPECT_EQ(r.depth, 16);
    EXPECT_EQ(r.frameCount, 25);
    // One time is stored for each frame.
    EXPECT_EQ(r.times.size(), 25u);
    // The device serves the window again afterwards.
    EXPECT_TRUE(view.commandState(capture::recordVideoKey).enabled);
}

TEST(VideoRecordCommand, RecordsAV4l2CameraAtItsOwnDepth) {
    test::TempDir dir;
    test::TestHost host;
    // Declared ahead of the view, so it is destroyed after the view and the source handed to it.
    sources::FakeV4l2Io io;
    io.useSteadyClock();
    sources::FakeV4l2Device& d =
        io.addDevice("/dev/video0", {{V4L2_PIX_FMT_Y12, "", {{40, 30}}, {{1, 200}}}});
    d.interval = {1, 200};
    d.frameMaker = [](std::uint32_t n) {
        // Each 12-bit sample takes two bytes, so a frame is 40 * 30 * 2 = 2400 bytes.
        std::vector<std::uint8_t> f(40 * 30 * 2);
        for (std::size_t i = 0; i < f.size(); i += 2) {
            // The mask keeps the value within 12 bits, and the low byte is stored first. For i =
            // 200 and n = 5 the sum is 7405 (0x1CED), cut to 0xCED and stored as 0xED, 0x0C.
            const unsigned v = (i * 37 + n) & 0xFFF;
            f[i] = static_cast<std::uint8_t>(v & 0xFF);
            f[i + 1] = static_cast<std::uint8_t>(v >> 8);
        }
        return f;
    };
    CNightjarView view(host);
    // No trailing slash this time; the file must still be found where dir.file looks for it.
    view.captureSettings.imageDirectory = dir.dir();
    ASSERT_TRUE(view.connectSource(
        std::make_unique<sources::V4l2Source>(io, host, host, host, "/dev/video0", "Mono cam"), 1));
    ASSERT_TRUE(view.commandState(capture::recordVideoKey).enabled);
    host.answerDialog<capture::VideoRecordDialog>([](capture::VideoRecordDialog& dialog) {
        dialog.settings.frameLimit = 30;
        dialog.settings.namePattern = "saturn";
        return true;
    });
    view.runCommand(capture::recordVideoKey);
    const test::SerReference r = test::readSerReference(dir.file("saturn.ser"));
    ASSERT_TRUE(r.valid);
    EXPECT_EQ(r.width, 40);
    // The depth is the 12 bits of the pixel format, not the 16 bits each sample occupies.
    EXPECT_EQ(r.depth, 12);
    EXPECT_EQ(r.frameCount, 30);
    bool totals = false;
    for (const std::string& line : host.logLines)
        totals |=
            line.rfind("Video recorded: " + dir.file("saturn.ser") + ", 30 frames, 0 dropped, ",
                       0) == 0;
    EXPECT_TRUE(totals);
}

}  // namespace
}  // namespace nj::app
