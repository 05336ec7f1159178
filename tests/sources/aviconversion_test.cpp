// The reader's conversion into bottom-up bitmaps, written straight into the
// bitmap for some widths and through aligned rows for others, gives exactly
// the pixels swscale gives with the same settings into an ordinary buffer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "sources/avifilereader.h"
#include "tests/support/tempdir.h"

namespace nj::sources {
namespace {

// Every frame of the file as top-down BGR rows, decoded and converted here.
std::vector<std::vector<std::uint8_t>> referenceFrames(const std::string& path) {
    std::vector<std::vector<std::uint8_t>> frames;
    AVFormatContext* format = nullptr;
    // A file that cannot be opened gives an empty list, which the caller's frame count check turns
    // into a plain test failure.
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return frames;
    avformat_find_stream_info(format, nullptr);
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* codec = avcodec_find_decoder(format->streams[index]->codecpar->codec_id);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(context, format->streams[index]->codecpar);
    avcodec_open2(context, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* sws = nullptr;
    // Takes out whatever the decoder has ready, which may be no frame or several after one packet.
    // It runs after each accepted packet and once more after the flush.
    auto take = [&] {
        while (avcodec_receive_frame(context, frame) == 0) {
            const int w = frame->width, h = frame->height;
            // The cached context is reused as long as frame size and pixel format stay the same.
            // The frames are compared byte for byte, so the flag here has to stay in step with the
            // reader's setting.
            sws = sws_getCachedContext(sws, w, h, static_cast<AVPixelFormat>(frame->format), w, h,
                                       AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr);
            // Rounds the row up to a multiple of 64 and adds 64 spare bytes, so swscale has room
            // past the pixels. Width 162 gives 486 bytes, rounded to 512, and a step of 576.
            const int step = (w * 3 + 63) / 64 * 64 + 64;
            std::vector<std::uint8_t> rows(static_cast<std::size_t>(step) * h);
            std::uint8_t* dst[4] = {rows.data(), nullptr, nullptr, nullptr};
            int dstStride[4] = {step, 0, 0, 0};
            sws_scale(sws, frame->data, frame->linesize, 0, h, dst, dstStride);
            std::vector<std::uint8_t> packed;
            // Drops the spare bytes of each row, leaving w * 3 bytes a row, the same shape
            // topDownRows gives.
            for (int r = 0; r < h; ++r)
                packed.insert(packed.end(), rows.begin() + static_cast<std::ptrdiff_t>(r) * step,
                              rows.begin() + static_cast<std::ptrdiff_t>(r) * step + w * 3);
            frames.push_back(std::move(packed));
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(context, packet) >= 0) take();
        av_packet_unref(packet);
    }
    // A null packet tells the decoder that the input has ended. Without it, frames still held back
    // inside the decoder would be missing from the list.
    avcodec_send_packet(context, nullptr);
    take();
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    avformat_close_input(&format);
    return frames;
}

// Starts at the last stored row, which is the top of a bottom-up bitmap, and leaves out the
// padding. It counts 3 bytes a pixel, so the test checks for 24 bits before calling it.
std::vector<std::uint8_t> topDownRows(const PackedBitmap& frame) {
    const std::size_t row = static_cast<std::size_t>(frame.header.width) * 3;
    std::vector<std::uint8_t> out;
    for (int r = frame.header.height - 1; r >= 0; --r) {
        const auto start = frame.pixels.begin() + static_cast<std::ptrdiff_t>(r * frame.stride());
        out.insert(out.end(), start, start + static_cast<std::ptrdiff_t>(row));
    }
    return out;
}

struct ConversionCase {
    int width;
    const char* options;
};

class AviConversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(AviConversion, EqualsSwscaleIntoAnOrdinaryBuffer) {
    const ConversionCase& c = GetParam();
    test::TempDir dir;
    const std::string path = dir.file("v.avi");
    const std::string command =
        "ffmpeg -v error -y -f lavfi -i testsrc2=size=" + std::to_string(c.width) +
        "x90:rate=25:duration=0.4 " + c.options + " '" + path + "' >/dev/null 2>&1";
    // 0.4 seconds at 25 frames a second make the 10 frames that the checks and the loop below
    // count on.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const auto reference = referenceFrames(path);
    // Has to stop the test on a mismatch, because the loop indexes the reference by frame number.
    ASSERT_EQ(reference.size(), 10u);
    VideoStreamPtr stream = OpenVideoStream(path);
    ASSERT_TRUE(stream);
    FrameReaderPtr reader = OpenFrameReader(*stream);
    ASSERT_TRUE(reader);
    for (int n = 0; n < 10; ++n) {
        const PackedBitmap* frame = ReadFrame(*reader, n);
        ASSERT_NE(frame, nullptr) << n;
        ASSERT_EQ(frame->header.bitCount, 24);
        // 90 is the height given in the ffmpeg command. The size covers whole strides, padding
        // included.
        EXPECT_EQ(frame->pixels.size(), frame->stride() * 90);
        EXPECT_EQ(topDownRows(*frame), reference[n]) << "frame " << n;
    }
}

// The widths give rows of 480, 486, 192 and 528 bytes. Only 486 is not a multiple of 4, so width
// 162 is the case with padded bitmap rows, 488 bytes each.
INSTANTIATE_TEST_SUITE_P(Widths, AviConversion,
                         ::testing::Values(ConversionCase{160, "-c:v mjpeg -q:v 3"},
                                           ConversionCase{162, "-c:v mjpeg -q:v 3"},
                                           ConversionCase{64, "-c:v mpeg4 -q:v 4"},
                                           ConversionCase{176, "-c:v ffv1"}));

}  // namespace
}  // namespace nj::sources
