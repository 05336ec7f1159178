#pragma once
// The FFmpeg side of the video file readers, shared by the files that open
// a stream and the one that decodes its frames: the open file, its frame
// rate and size checks, and the frame reader.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "sources/avifile.h"
#include "sources/serfile.h"

namespace nj::sources {

// Far beyond any camera; keeps a hostile header from asking for gigabytes.
constexpr int maxSide = 32768;

struct FormatCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecCloser {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameCloser {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketCloser {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsCloser {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

// The open file; the stream and its readers share it.
struct Demuxer {
    std::unique_ptr<AVFormatContext, FormatCloser> format;
    int streamIndex = -1;
    bool isAvi = false;
    // Frames the AVI file's movie lists hold; nullopt when they could not be walked.
    std::optional<std::int64_t> moviFrames;
    std::int64_t fileBytes = 0;
    // The reader that moved the file position last; another one must seek.
    const void* lastUser = nullptr;

    AVStream* stream() const { return format->streams[streamIndex]; }
};

bool validRational(AVRational r);
// Frames per second. An AVI stream counts its time in frames.
AVRational frameRateOf(const Demuxer& d);
// Within maxSide and what FFmpeg accepts.
bool sizeAcceptable(int width, int height);

class VideoStream {
  public:
    std::shared_ptr<Demuxer> demuxer;  // FFmpeg's, or
    std::shared_ptr<SerFile> ser;      // a SER file, read here
    std::int64_t modifiedMicros = 0;   // when the file was last written
};

class FrameReader {
  public:
    virtual ~FrameReader() = default;
    virtual const PackedBitmap* read(std::int64_t n) = 0;
};

// Decodes the frames of an FFmpeg stream in any order, seeking as needed.
class FfmpegFrameReader : public FrameReader {
  public:
    FfmpegFrameReader(std::shared_ptr<Demuxer> d, AVCodecContext* codec)
        : demuxer_(std::move(d)),
          codec_(codec),
          frame_(av_frame_alloc()),
          pending_(av_frame_alloc()),
          packet_(av_packet_alloc()),
          frameRate_(frameRateOf(*demuxer_)) {
        const AVStream* st = demuxer_->stream();
        startTs_ = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
        keepStreamPalette(st->codecpar);
    }

    bool valid() const { return frame_ && pending_ && packet_; }
    void findFirstFrame();
    const PackedBitmap* read(std::int64_t n) override;

  private:
    void keepStreamPalette(const AVCodecParameters* par);
    bool decodeNext(AVFrame* out);
    std::int64_t indexOf(const AVFrame* frame) const;
    std::int64_t timestampOf(std::int64_t index) const;
    bool keyFrameNotAfter(std::int64_t from, std::int64_t to) const;
    bool seekTo(std::int64_t n);
    bool seekToStart();
    void resetDecoder();
    const PackedBitmap* convert(const AVFrame* frame);
    static bool canConvertInPlace(int width);
    const PackedBitmap* convertInPlace(const AVFrame* frame, std::size_t stride);

    std::shared_ptr<Demuxer> demuxer_;
    std::unique_ptr<AVCodecContext, CodecCloser> codec_;
    std::unique_ptr<AVFrame, FrameCloser> frame_;
    std::unique_ptr<AVFrame, FrameCloser> pending_;  // decoded ahead of the index asked for
    std::unique_ptr<AVPacket, PacketCloser> packet_;
    std::unique_ptr<SwsContext, SwsCloser> sws_;
    AVRational frameRate_;
    std::int64_t startTs_ = 0;
    std::int64_t lastIndex_ = -1;  // index of the last frame decoded
    bool positionKnown_ = true;    // lastIndex_ holds even for frames without timestamps
    bool havePending_ = false;
    std::int64_t pendingIndex_ = 0;
    bool draining_ = false;
    bool ended_ = false;
    // The colour table of an 8-bit stream, for the first packet decoded: the
    // demuxer hands it out once, and opening the stream already used it up.
    std::vector<std::uint8_t> streamPalette_;
    PackedBitmap bitmap_;
    std::vector<std::uint8_t> converted_;
};

}  // namespace nj::sources
