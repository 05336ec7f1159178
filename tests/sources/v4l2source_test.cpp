// A connected V4L2 camera's frames: grabs, the clipboard and scratch file,
// live video, recordings, and a camera that loses its signal or goes away.
#include "sources/v4l2source.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "imagefiles/dibframe.h"
#include "sources/avifilereader.h"
#include "sources/driverlist.h"
#include "sources/simulatorsource.h"
#include "sources/v4l2fakeio.h"
#include "tests/sources/v4l2sourcetest.h"
#include "tests/support/tempdir.h"
#include "tests/support/testhost.h"

namespace nj::sources {
namespace {

// -------------------------------------------------------------- streaming

TEST_F(V4l2SourceTest, GrabTakesTheNewestFrameAndRequeuesEveryBuffer) {
    FakeV4l2Device& d = camera({yuyv({{4, 2}})});
    V4l2Source source = makeSource();
    ASSERT_TRUE(source.connect(1));
    EXPECT_EQ(source.capabilities().deviceIndex, 1);
    // connect alone requests and maps the buffers, before the first grab.
    EXPECT_EQ(d.buffers.size(), static_cast<std::size_t>(V4l2Source::streamBuffers));
    EXPECT_EQ(d.mappedBuffers, V4l2Source::streamBuffers);

    // Three frames wait in order with black, grey and white luma, so the first pixel tells which
    // one the grab chose.
    d.supplyFrame(yuyvFrame(4, 2, 16));
    d.supplyFrame(yuyvFrame(4, 2, 126));
    d.supplyFrame(yuyvFrame(4, 2, 235));
    ASSERT_TRUE(source.grab());
    const VideoFrame& f = source.lastGrab();
    EXPECT_EQ(f.width, 4);
    EXPECT_EQ(f.bitsPerPixel, 24);
    EXPECT_EQ(f.pixels.front(), 255);
    // The driver numbers frames from 0, so 2 is the third and newest.
    EXPECT_EQ(f.sequence, 2u);
    // The two frames passed over must go back to the driver as well as the one used; otherwise the
    // queue would shrink with each grab until nothing could be filled.
    EXPECT_EQ(d.queued.size(), d.buffers.size());
    EXPECT_TRUE(d.waitTimeouts.empty()) << "the frames were there already";
    // The earlier frames were used up by the first grab, so this one has to wait and times out.
    EXPECT_FALSE(source.grab()) << "nothing new came";
    ASSERT_FALSE(d.waitTimeouts.empty());
    EXPECT_GE(d.waitTimeouts.back(), V4l2Source::minimumGrabTimeoutMs);

    source.disconnect();
    // disconnect has to undo everything connect set up: the stream, the mappings and the open
    // descriptor. A grab afterwards fails instead of touching them.
    EXPECT_FALSE(d.streaming);
    EXPECT_EQ(d.mappedBuffers, 0);
    EXPECT_EQ(io.openDescriptors(), 0);
    EXPECT_FALSE(source.grab());
}

TEST_F(V4l2SourceTest, GrabSkipsBrokenFramesAndFailsWithoutOne) {
    FakeV4l2Device& d = camera({yuyv({{4, 2}})});
    V4l2Source source = makeSource();
    ASSERT_TRUE(source.connect(0));
    EXPECT_FALSE(source.grab()) << "time-out without frames";

    // The damaged frame is the newer of the two, so the grab must fall back on the good one before
    // it; the white pixel shows that it did.
    d.supplyFrame(yuyvFrame(4, 2, 235));
    d.supplyFrame(yuyvFrame(4, 2, 16), /*error=*/true);
    ASSERT_TRUE(source.grab());
    EXPECT_EQ(source.lastGrab().pixels.front(), 255);

    // A 4x2 YUYV frame needs 16 bytes, so 5 cannot be converted even though the driver did not
    // flag an error.
    d.supplyFrame(std::vector<std::uint8_t>(5, 200));  // short
    EXPECT_FALSE(source.grab());
    // A failed grab clears the last picture, so a caller that overlooks the result cannot pass an
    // old frame on as a new one.
    EXPECT_TRUE(source.lastGrab().empty()) << "no frame, not the one before";
    EXPECT_FALSE(source.copyFrameToClipboard());
    // Buffers of rejected frames are requeued too.
    EXPECT_EQ(d.queued.size(), d.buffers.size());
}

TEST_F(V4l2SourceTest, GrabbedFramesGoToClipboardAndScratchFile) {
    FakeV4l2Device& d = camera({{V4L2_PIX_FMT_GREY, "Grey", {{3, 2}}, {{1, 10}}}});
    V4l2Source source = makeSource();
    ASSERT_TRUE(source.connect(0));
    EXPECT_FALSE(source.copyFrameToClipboard()) << "nothing grabbed yet";
    d.supplyFrame({1, 2, 3, 4, 5, 6});
    ASSERT_TRUE(source.grab());

    ASSERT_TRUE(source.copyFrameToClipboard());
    ASSERT_TRUE(host.clipboardBitmapValue);
    // The clipboard gets grey widened to 24 bits, each value three times, with the top row first.
    // The rows of 9 bytes are not padded to a multiple of four here.
    EXPECT_EQ(host.clipboardBitmapValue->bitsPerPixel, 24);
    EXPECT_EQ(host.clipboardBitmapValue->bits,
              (std::vector<std::uint8_t>{1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6}));

    test::TempDir dir;
    ASSERT_TRUE(source.saveFrameToFile(dir.file("tempgrab.bmp")));
    const imagefiles::DibReadResult read = imagefiles::readDibFile(dir.file("tempgrab.bmp"));
    ASSERT_EQ(read.status, imagefiles::DibReadStatus::ok);
    // Unlike the clipboard, the file keeps grey at 8 bits, which needs a colour table.
    EXPECT_EQ(read.frame.bitsPerPixel, 8);
    EXPECT_EQ(read.frame.pixels, (std::vector<std::uint8_t>{4, 5, 6, 1, 2, 3}));  // bottom-up
    ASSERT_EQ(read.frame.colourTable.size(), 256u);
    // Entry i of the table is the grey i, so the pixel bytes keep their brightness in any program
    // that reads the file.
    EXPECT_EQ(read.frame.colourTable[200], (std::array<std::uint8_t, 4>{200, 200, 200, 0}));
}

TEST_F(V4l2SourceTest, ColourFramesAreSavedBottomUpAt24Bits) {
    FakeV4l2Device& d = camera({{V4L2_PIX_FMT_BGR24, "BGR", {{1, 2}}, {{1, 10}}}});
    V4l2Source source = makeSource();
    ASSERT_TRUE(source.connect(0));
    // One pixel per row: the file's rows come back swapped, while the three bytes within a pixel
    // keep their order, since BMP stores B, G, R as well.
    d.supplyFrame({1, 2, 3, 4, 5, 6});
    ASSERT_TRUE(source.grab());
    test::TempDir dir;
    ASSERT_TRUE(source.saveFrameToFile(dir.file("tempgrab.bmp")));
    const imagefiles::DibReadResult read = imagefiles::readDibFile(dir.file("tempgrab.bmp"));
    ASSERT_EQ(read.status, imagefiles::DibReadStatus::ok);
    EXPECT_EQ(read.frame.bitsPerPixel, 24);
    EXPECT_EQ(read.frame.pixels, (std::vector<std::uint8_t>{4, 5, 6, 1, 2, 3}));
}

TEST_F(V4l2SourceTest, PreviewHandsOutFramesAtTheIntervalAndOverlayEveryFrame) {
    FakeV4l2Device& d = camera({yuyv({{2, 1}})});
    V4l2Source source = makeSource();
    ASSERT_TRUE(source.connect(0));
    // This frame arrives while live video is off. Asking for it gives nothing but does not use it
    // up: it is the one handed out once the preview starts.
    d.supplyFrame(yuyvFrame(2, 1, 235));
    EXPECT_EQ(source.latestFrame(), nullptr) << "live video off";
    EXPECT_EQ(source.liveFrameIntervalMs(), 0);

    source.setPreviewInterval(250);
    source.setLiveVideo(LiveVideoMode::preview);
    EXPECT_EQ(source.liveFrameIntervalMs(), 250);
    // The first frame is due at once, without waiting for an interval to pass.
    ASSERT_NE(source.latestFrame(), nullptr);
    d.supplyFrame(yuyvFrame(2, 1, 16));
    // A new frame is waiting, but only 100 of the 250 ms have gone by.
    host.runFor(100);
    EXPECT_EQ(source.latestFrame(), nullptr) << "not due yet";
    // 100 + 150 reaches the interval exactly, which already counts as due.
    host.runFor(150);
    const VideoFrame* due = source.latestFrame();
    ASSERT_NE(due, nullptr);
    EXPECT_EQ(due->pixels.front(), 0);

    source.setLiveVideo(LiveVideoMode::overlay);
    EXPECT_EQ(source.liveFrameIntervalMs(), 33);  // 1/30 s
    d.supplyFrame(yuyvFrame(2, 1, 235));
    // No time passes between these calls, so only the arrival of a frame decides; without a new
    // one the result is null and no frame is repeated.
    EXPECT_NE(source.latestFrame(), nullptr);
    d.supplyFrame(yuyvFrame(2, 1, 235));
    EXPECT_NE(source.latestFrame(), nullptr) << "overlay waits for no interval";
    EXPECT_EQ(source.latestFrame(), nullptr) << "no new frame";
}

TEST_F(V4l2SourceTest, LivePictureIsTheDueFrameOnlyWhileLiveVideoRuns) {
    FakeV4l2Device& d = camera({yuyv({{2, 1}})});
    V4l2Source source = makeSource();
    // Reached through the base class, the way code that knows only a FrameSource gets at live
    // pictures.
    LiveFrames* frames = static_cast<FrameSource&>(source).liveFrames();
    ASSERT_NE(frames, nullptr);
    ASSERT_TRUE(source.connect(0));
    d.supplyFrame(yuyvFrame(2, 1, 235));
    // A null pixels pointer is how livePicture says there is nothing to show, so callers must test
    // it before using the other fields.
    EXPECT_EQ(frames->livePicture().pixels, nullptr) << "live video off";

    source.setPreviewInterval(250);
    source.setLiveVideo(LiveVideoMode::preview);
    const LivePicture shown = frames->livePicture();
    ASSERT_NE(shown.pixels, nullptr);
    EXPECT_EQ(shown.width, 2);
    EXPECT_EQ(shown.height, 1);
    EXPECT_EQ(shown.bytesPerPixel, 3);
    EXPECT_EQ(shown.pixels[0], 255);  // Y 235 is white
    EXPECT_EQ(frames->livePicture().pixels, nullptr) << "not due yet";
}

TEST_F(ClockedCameraTest, AGrabAfterAWaitTakesAFrameExposedAfterIt) {
    FakeV4l2Device& d = greyCamera();
    V4l2Source source = makeSource();
    ASSERT_TRUE(source.connect(0));
    ASSERT_TRUE(source.grab());
    EXPECT_EQ(source.lastGrab().sequence, 0u);

    // A time-lapse wait: the buffers filled long ago and the driver dropped the rest.
    host.runFor(10000);
    // At 30 frames a second the four buffers were full after some 130 ms, so all that is queued is
    // far too old. The grab has to give it back and wait for a frame whose exposure began after
    // the call.
    ASSERT_TRUE(source.grab());
    const std::uint32_t sequence = source.lastGrab().sequence;
    EXPECT_GE(d.exposureStartMs(sequence), 10000.0) << "frame " << sequence << " is old";
    // The sequence is past 255 by now, so the pixel holds it modulo 256: frame 301 would read 45.
    EXPECT_EQ(source.lastGrab().pixels.front(), static_cast<std::uint8_t>(sequence));
    EXPECT_GT(d.droppedFrames, 0u);
    EXPECT_LE(host.now(), 10000 + 3 * 34) << "no longer than the frame under way and the next";
    // With the clock running, some buffers may already be filled again. Waiting and finished ones
    // together must still make up the full set, with none lost.
    EXPECT_EQ(d.queued.size() + d.done.size(), d.buffers.size());
}

TEST_F(ClockedCameraTest, AFailedGrabLeavesNoFrameAndAnUnpluggedCameraIsLost) {
    FakeV4l2Device& d = greyCamera();
    V4l2Source source = makeSource();
    ASSERT_TRUE(source.connect(0));
    ASSERT_TRUE(source.grab());

    // Frames stop coming: the grab times out and hands nothing on.
    d.frameMaker = nullptr;
    // One frame an hour: none can arrive before the grab times out.
    d.interval = {3600, 1};
    host.runFor(100);
    EXPECT_FALSE(source.grab());
    // A time-out alone does not mean the device is gone; the camera may just be slow.
    EXPECT_FALSE(source.deviceLost());
    EXPECT_FALSE(source.copyFrameToClipboard()) << "the frame before is not this one";
    test::TempDir dir;
    EXPECT_FALSE(source.saveFrameToFile(dir.file("tempgrab.bmp")));

    d.unplugged = true;
    // An unplugged device also makes the grab fail, and deviceLost is what tells the two failures
    // apart.
    EXPECT_FALSE(source.grab());
    EXPECT_TRUE(source.deviceLost());
}

TEST_F(ClockedCameraTest, ARecordingKeepsTheRateAskedForAndNothingFromBeforeItsStart) {
    FakeV4l2Device& d = greyCamera();
    V4l2Source source = makeSource();
    ASSERT_TRUE(source.connect(0));
    test::TempDir dir;
    struct Case {
        const char* name;
        double rateHz;
        std::int64_t frames;  // in 2 s
    };
    // A rate of 0 keeps the camera's own 30 Hz, which makes 60 frames in 2 s; 5 Hz makes 10.
    for (const Case& c : {Case{"own rate", 0.0, 60}, Case{"5 Hz", 5.0, 10}}) {
        host.runFor(1000);  // the buffers fill with frames from before the start
        const std::string path = dir.file(std::string(c.name) + ".avi");
        const std::int64_t startMs = host.now();
        ASSERT_TRUE(source.startRecording({path, 2, c.rateHz})) << c.name;
        int feeds = 0;
        while (source.continueRecording()) {
            host.runFor(20);  // the window goes on between feeds
            ++feeds;
        }
        // 2 s in steps of 20 ms are about 100 turns. A feed that blocked until the next frame
        // would leave about 10 at 5 Hz, so this shows that continueRecording returns promptly.
        EXPECT_GE(feeds, 95) << c.name;
        ASSERT_TRUE(source.finishRecording()) << c.name;
        if (c.rateHz > 0) {
            // The interval is in seconds as a fraction: 1000/5000 is 1/5 s. The factor of 1000
            // leaves room for rates that are not whole numbers.
            EXPECT_EQ(d.interval, (FrameInterval{1000, 5000})) << "device told";
        }

        VideoStreamPtr stream = OpenVideoStream(path);
        ASSERT_TRUE(stream) << c.name;
        EXPECT_EQ(StreamLength(*stream), c.frames) << c.name;
        const AviStreamHeader info = StreamInfo(*stream);
        const double rate = c.rateHz > 0 ? c.rateHz : 30.0;
        // The AVI header stores the rate as a fraction, so it has to be divided by scale to get
        // frames per second.
        EXPECT_NEAR(static_cast<double>(info.rate) / info.scale, rate, 0.01) << c.name;
        FrameReaderPtr reader = OpenFrameReader(*stream);
        ASSERT_TRUE(reader);
        const PackedBitmap* first = ReadFrame(*reader, 0);
        ASSERT_TRUE(first);
        // Every pixel of a frame holds its sequence number, so row order does not matter. One byte
        // is enough because the two recordings start after about 1 s and 4 s, well below frame
        // 256.
        const std::uint8_t sequence = first->pixels[0];
        // The 1 ms of slack covers the start time being in whole milliseconds.
        EXPECT_GE(d.exposureStartMs(sequence), static_cast<double>(startMs) - 1.0)
            << c.name << ": a frame from before the start";
    }
}

TEST_F(V4l2SourceTest, RecordingsInGreyAndWithoutFramesLeaveNoFile) {
    FakeV4l2Device& d = camera({{V4L2_PIX_FMT_BGR24, "BGR", {{4, 2}}, {{1, 1}}}});
    d.interval = {1, 1};
    V4l2Source source = makeSource();
    ASSERT_TRUE(source.connect(0));
    test::TempDir dir;
    ASSERT_TRUE(source.startRecording({dir.file("empty.avi"), 1}));
    // One feed with nothing supplied: the recording ends without a frame, and finishRecording has
    // to report failure and leave no empty file behind.
    source.continueRecording();
    EXPECT_FALSE(source.finishRecording()) << "device delivers nothing";
    EXPECT_FALSE(std::filesystem::exists(dir.file("empty.avi")));

    // Must be registered before showCompressionDialog, which runs it in place of a user; returning
    // true accepts the choice of grey.
    host.answerDialog<V4l2CompressionDialog>([](V4l2CompressionDialog& dialog) {
        dialog.format = RecordingFormat::grey8;
        return true;
    });
    source.showCompressionDialog();
    ASSERT_TRUE(source.startRecording({dir.file("grey.avi"), 1}));
    std::vector<std::uint8_t> frame(4 * 2 * 3, 0);
    // Only the middle byte of each B, G, R triple is set. A plain average of the channels would
    // give 67, so the 117 checked below proves the weighting by luma.
    for (std::size_t i = 0; i < frame.size(); i += 3) frame[i + 1] = 200;  // green
    // Supplied after startRecording, since frames from before the start are not recorded.
    d.supplyFrame(frame);
    source.continueRecording();
    ASSERT_TRUE(source.finishRecording());
    VideoStreamPtr stream = OpenVideoStream(dir.file("grey.avi"));
    ASSERT_TRUE(stream);
    FrameReaderPtr reader = OpenFrameReader(*stream);
    ASSERT_TRUE(reader);
    const PackedBitmap* f = ReadFrame(*reader, 0);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->header.bitCount, 8);
    EXPECT_NEAR(f->pixels[0], 117, 1);  // 0.587 * 200
}

TEST_F(ClockedCameraTest, APassingSignalLossIsRiddenOutAndALastingOneLosesTheDevice) {
    FakeV4l2Device& d = greyCamera();
    V4l2Source source = makeSource();
    ASSERT_TRUE(source.connect(0));
    ASSERT_TRUE(source.grab());

    // A few EIO answers in a row: the grabber's input came back.
    d.ioErrorDequeues = V4l2Device::transientIoErrorLimit - 1;
    const std::int64_t before = host.now();
    bool grabbed = false;
    // One grab may give up before the run of errors is over, so it gets up to three tries; the run
    // is one short of the limit and must not cost the device.
    for (int tries = 0; tries < 3 && !grabbed; ++tries) grabbed = source.grab();
    EXPECT_TRUE(grabbed);
    EXPECT_FALSE(source.deviceLost());
    // The good frame came only after every scripted error had been taken.
    EXPECT_EQ(d.ioErrorDequeues, 0);
    // The first answer comes at once, each later one a frame period after the last.
    EXPECT_GE(host.now() - before, (V4l2Device::transientIoErrorLimit - 2) * 33);

    // EIO that does not stop: the device counts as gone.
    d.ioErrorDequeues = 1000;
    // The errors must add up across grabs, as one grab may not reach the limit. The loop stops as
    // soon as the device counts as lost, and no grab may succeed on the way there.
    for (int tries = 0; tries < 10 && !source.deviceLost(); ++tries) EXPECT_FALSE(source.grab());
    EXPECT_TRUE(source.deviceLost());
}

}  // namespace
}  // namespace nj::sources
