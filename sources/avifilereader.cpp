#include "sources/avifilereader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "sources/avimoviscan.h"
#include "sources/serfile.h"

namespace nj::sources {

namespace {

// The containers this program reads, as FFmpeg names its demuxers (a comma
// separated list). Every other format is refused, so that a file that only
// claims to be a video (a playlist, a concatenation script) cannot make the
// demuxer open other files or addresses. New formats are added here.
constexpr const char* readableContainers = "avi";
// Files are read from the local file system only.
constexpr const char* readableProtocols = "file";

// Bytes a frame takes in the file at least: an AVI chunk header.
constexpr std::int64_t minimumFrameBytes = 8;

// Far beyond any camera; keeps a hostile header from asking for gigabytes.
constexpr int maxSide = 32768;
constexpr std::size_t maxFrameBytes = std::size_t{1} << 30;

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

std::int64_t modifiedMicrosOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0;
    return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000 + info.st_mtim.tv_nsec / 1000;
}

void quietLibraries() {
    static std::once_flag once;
    // Damaged files make the decoders chatty; their failures reach the
    // caller as status values instead.
    std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

bool validRational(AVRational r) {
    return r.num > 0 && r.den > 0;
}

// Frames per second. An AVI stream counts its time in frames.
AVRational frameRateOf(const Demuxer& d) {
    const AVStream* st = d.stream();
    if (d.isAvi && validRational(st->time_base)) return av_inv_q(st->time_base);
    if (validRational(st->avg_frame_rate)) return st->avg_frame_rate;
    if (validRational(st->r_frame_rate)) return st->r_frame_rate;
    if (validRational(st->time_base)) return av_inv_q(st->time_base);
    return AVRational{25, 1};
}

bool sizeAcceptable(int width, int height) {
    return width > 0 && height > 0 && width <= maxSide && height <= maxSide &&
           av_image_check_size(static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                               nullptr) >= 0;
}

bool isGreyPalette(const std::uint8_t* palette) {
    std::uint32_t entry = 0;
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::memcpy(&entry, palette + 4 * i, 4);
        if ((entry & 0xFFFFFFu) != (i | i << 8 | i << 16)) return false;
    }
    return true;
}

// Copies rows into a bottom-up bitmap and zeroes the row padding, so every
// byte is written; the source may have any line step.
void copyFlipped(const std::uint8_t* top, std::ptrdiff_t lineStep, int height, std::size_t rowBytes,
                 std::uint8_t* pixels, std::size_t stride) {
    for (int r = 0; r < height; ++r) {
        const std::uint8_t* src = top + static_cast<std::ptrdiff_t>(height - 1 - r) * lineStep;
        std::uint8_t* dst = pixels + static_cast<std::size_t>(r) * stride;
        std::memcpy(dst, src, rowBytes);
        std::memset(dst + rowBytes, 0, stride - rowBytes);
    }
}

}  // namespace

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

namespace {

// SER frames are stored whole, one after another: any frame is one read.
class SerFrameReader : public FrameReader {
  public:
    SerFrameReader(std::shared_ptr<SerFile> file, bool fullDepth)
        : file_(std::move(file)), fullDepth_(fullDepth) {}
    const PackedBitmap* read(std::int64_t n) override {
        try {
            raw_.resize(file_->frameBytes());
        } catch (const std::bad_alloc&) {
            raw_ = {};
            return nullptr;
        }
        if (!file_->readRaw(n, raw_.data())) return nullptr;
        serFrameToBitmap(file_->header(), raw_.data(), bitmap_, fullDepth_);
        return &bitmap_;
    }

  private:
    std::shared_ptr<SerFile> file_;
    bool fullDepth_ = false;
    std::vector<std::uint8_t> raw_;
    PackedBitmap bitmap_;
};

}  // namespace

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

// Frame 0 is the first frame the file shows. Its timestamp, not the
// stream's start time, anchors the frame numbers: an AVI file with B-frames
// stamps its first frame 1.
void FfmpegFrameReader::findFirstFrame() {
    if (!seekToStart() || !decodeNext(pending_.get())) return;
    std::int64_t ts = pending_->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE) ts = pending_->pts;
    if (ts != AV_NOPTS_VALUE) startTs_ = ts;
    havePending_ = true;
    pendingIndex_ = 0;
    demuxer_->lastUser = this;
}

void FfmpegFrameReader::resetDecoder() {
    avcodec_flush_buffers(codec_.get());
    draining_ = false;
    ended_ = false;
    havePending_ = false;
    av_frame_unref(pending_.get());
}

std::int64_t FfmpegFrameReader::timestampOf(std::int64_t index) const {
    return startTs_ + av_rescale_q(index, av_inv_q(frameRate_), demuxer_->stream()->time_base);
}

std::int64_t FfmpegFrameReader::indexOf(const AVFrame* frame) const {
    std::int64_t ts = frame->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE) ts = frame->pts;
    if (ts == AV_NOPTS_VALUE) return positionKnown_ ? lastIndex_ + 1 : -1;
    return av_rescale_q_rnd(ts - startTs_, demuxer_->stream()->time_base, av_inv_q(frameRate_),
                            static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
}

// Whether decoding on from frame `from` reaches frame `to` without passing
// a key frame that a seek would land on.
bool FfmpegFrameReader::keyFrameNotAfter(std::int64_t from, std::int64_t to) const {
    AVStream* st = demuxer_->stream();
    const int entry = av_index_search_timestamp(st, timestampOf(to), AVSEEK_FLAG_BACKWARD);
    if (entry < 0) return false;
    const AVIndexEntry* key = avformat_index_get_entry(st, entry);
    return key && key->timestamp <= timestampOf(from);
}

bool FfmpegFrameReader::seekToStart() {
    resetDecoder();
    AVFormatContext* fmt = demuxer_->format.get();
    if (av_seek_frame(fmt, demuxer_->streamIndex, startTs_, AVSEEK_FLAG_BACKWARD) < 0 &&
        avformat_seek_file(fmt, demuxer_->streamIndex, INT64_MIN, startTs_, startTs_, 0) < 0)
        return false;
    lastIndex_ = -1;
    positionKnown_ = true;
    return true;
}

bool FfmpegFrameReader::seekTo(std::int64_t n) {
    resetDecoder();
    if (av_seek_frame(demuxer_->format.get(), demuxer_->streamIndex, timestampOf(n),
                      AVSEEK_FLAG_BACKWARD) < 0)
        return seekToStart();
    positionKnown_ = false;
    lastIndex_ = -1;
    return true;
}

void FfmpegFrameReader::keepStreamPalette(const AVCodecParameters* par) {
    if (par->format != AV_PIX_FMT_PAL8 || !par->extradata || par->extradata_size < 4) return;
    const int entries = std::min(par->extradata_size / 4, 256);
    streamPalette_.assign(AVPALETTE_SIZE, 0);
    for (int i = 0; i < entries; ++i) {
        const std::uint8_t* quad = par->extradata + 4 * i;  // blue, green, red, reserved
        const std::uint32_t argb =
            0xFF000000u | std::uint32_t{quad[2]} << 16 | std::uint32_t{quad[1]} << 8 | quad[0];
        std::memcpy(streamPalette_.data() + 4 * i, &argb, 4);
    }
}

bool FfmpegFrameReader::decodeNext(AVFrame* out) {
    AVFormatContext* fmt = demuxer_->format.get();
    for (;;) {
        int result = avcodec_receive_frame(codec_.get(), out);
        if (result == 0) return true;
        if (result == AVERROR_EOF) ended_ = true;
        if (result != AVERROR(EAGAIN) || draining_) return false;
        result = av_read_frame(fmt, packet_.get());
        if (result < 0) {
            draining_ = true;
            avcodec_send_packet(codec_.get(), nullptr);
            continue;
        }
        // An empty chunk stands for a dropped frame; sending it would end
        // the decoding, so it is left out like any frame that cannot be read.
        if (packet_->stream_index == demuxer_->streamIndex && packet_->size > 0) {
            if (!streamPalette_.empty()) {
                if (std::uint8_t* side =
                        av_packet_new_side_data(packet_.get(), AV_PKT_DATA_PALETTE, AVPALETTE_SIZE))
                    std::memcpy(side, streamPalette_.data(), AVPALETTE_SIZE);
                streamPalette_.clear();
            }
            avcodec_send_packet(codec_.get(), packet_.get());
        }
        av_packet_unref(packet_.get());
    }
}

const PackedBitmap* FfmpegFrameReader::read(std::int64_t n) {
    if (n < 0) return nullptr;
    const bool ownPosition = demuxer_->lastUser == this;
    demuxer_->lastUser = this;
    if (ownPosition && havePending_) {
        if (pendingIndex_ == n) {
            havePending_ = false;
            lastIndex_ = n;
            return convert(pending_.get());
        }
        // Frame n lies between the last one decoded and the next: the file has none.
        if (pendingIndex_ > n && n > lastIndex_) return nullptr;
    }
    if (ownPosition && ended_ && n > lastIndex_) return nullptr;

    bool onward = ownPosition && !havePending_ && n > lastIndex_ &&
                  (positionKnown_ || lastIndex_ >= 0) &&
                  (n == lastIndex_ + 1 || (lastIndex_ >= 0 && keyFrameNotAfter(lastIndex_, n)));
    bool fromStart = false;
    if (!onward) {
        if (n == 0) {
            if (!seekToStart()) return nullptr;
            fromStart = true;
        } else if (!seekTo(n)) {
            return nullptr;
        }
    }
    bool justSought = !onward;
    for (;;) {
        if (!decodeNext(frame_.get())) return nullptr;
        const std::int64_t i = indexOf(frame_.get());
        // Without timestamps, or when the key frame found lies after n after
        // all, count the frames from the start of the file instead.
        if (i < 0 || (justSought && i > n && !fromStart)) {
            if (fromStart || !seekToStart()) return nullptr;
            fromStart = true;
            justSought = false;
            continue;
        }
        justSought = false;
        positionKnown_ = true;
        if (i < n) {
            lastIndex_ = i;
            continue;
        }
        if (i == n) {
            lastIndex_ = i;
            return convert(frame_.get());
        }
        av_frame_unref(pending_.get());
        av_frame_move_ref(pending_.get(), frame_.get());
        havePending_ = true;
        pendingIndex_ = i;
        return nullptr;
    }
}

const PackedBitmap* FfmpegFrameReader::convert(const AVFrame* frame) {
    const int w = frame->width;
    const int h = frame->height;
    const auto format = static_cast<AVPixelFormat>(frame->format);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    if (!sizeAcceptable(w, h) || !desc || !frame->data[0]) return nullptr;

    const bool palette = format == AV_PIX_FMT_PAL8 && frame->data[1];
    const bool greyPalette = palette && isGreyPalette(frame->data[1]);
    const bool grey = desc->nb_components == 1 && !(desc->flags & AV_PIX_FMT_FLAG_PAL);
    const bool eightBit = greyPalette || grey;

    BitmapInfoHeader& header = bitmap_.header;
    header = BitmapInfoHeader{};
    header.width = w;
    header.height = h;
    header.bitCount = eightBit ? 8 : 24;
    const std::size_t stride = dibStride(w, header.bitCount);
    if (stride > maxFrameBytes / static_cast<std::size_t>(h)) return nullptr;
    header.sizeImage = static_cast<std::uint32_t>(stride * static_cast<std::size_t>(h));
    header.clrUsed = eightBit ? 256 : 0;

    bitmap_.colourTable.clear();
    if (eightBit) {
        bitmap_.colourTable.resize(256);
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t argb = i | i << 8 | i << 16;
            if (greyPalette) std::memcpy(&argb, frame->data[1] + 4 * i, 4);
            bitmap_.colourTable[i] = {static_cast<std::uint8_t>(argb),
                                      static_cast<std::uint8_t>(argb >> 8),
                                      static_cast<std::uint8_t>(argb >> 16), 0};
        }
    }
    try {
        // No clearing: copyFlipped writes every byte.
        bitmap_.pixels.resize(header.sizeImage);
    } catch (const std::bad_alloc&) {
        bitmap_.pixels = {};
        return nullptr;
    }

    const std::size_t rowBytes = static_cast<std::size_t>(w) * (eightBit ? 1 : 3);
    if ((eightBit && (format == AV_PIX_FMT_GRAY8 || greyPalette)) ||
        (!eightBit && format == AV_PIX_FMT_BGR24)) {
        copyFlipped(frame->data[0], frame->linesize[0], h, rowBytes, bitmap_.pixels.data(), stride);
        return &bitmap_;
    }
    const AVPixelFormat target = eightBit ? AV_PIX_FMT_GRAY8 : AV_PIX_FMT_BGR24;
    sws_.reset(sws_getCachedContext(sws_.release(), w, h, format, w, h, target, SWS_BICUBIC,
                                    nullptr, nullptr, nullptr));
    if (!sws_) return nullptr;
    // A width of 16 pixels' multiple has rows of 4 bytes' multiple: no padding.
    if (canConvertInPlace(w)) return convertInPlace(frame, stride);
    // swscale's fast converters write whole blocks of pixels: into rows
    // with aligned room first, then into the bitmap bottom-up.
    const std::size_t lineStep = (rowBytes + 63) / 64 * 64 + 64;
    try {
        converted_.resize(lineStep * static_cast<std::size_t>(h));
    } catch (const std::bad_alloc&) {
        converted_ = {};
        return nullptr;
    }
    std::uint8_t* dst[4] = {converted_.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {static_cast<int>(lineStep), 0, 0, 0};
    if (sws_scale(sws_.get(), frame->data, frame->linesize, 0, h, dst, dstStride) != h)
        return nullptr;
    copyFlipped(converted_.data(), static_cast<std::ptrdiff_t>(lineStep), h, rowBytes,
                bitmap_.pixels.data(), stride);
    return &bitmap_;
}

// Whether the converter may write the bitmap rows bottom-up itself: its
// blocks of pixels then tile each row exactly, so no row spills into the
// one written before it. Other widths go through the aligned rows.
bool FfmpegFrameReader::canConvertInPlace(int width) {
    return width % 16 == 0;
}

const PackedBitmap* FfmpegFrameReader::convertInPlace(const AVFrame* frame, std::size_t stride) {
    const int h = frame->height;
    std::uint8_t* dst[4] = {bitmap_.pixels.data() + static_cast<std::size_t>(h - 1) * stride,
                            nullptr, nullptr, nullptr};
    int dstStride[4] = {-static_cast<int>(stride), 0, 0, 0};
    if (sws_scale(sws_.get(), frame->data, frame->linesize, 0, h, dst, dstStride) != h)
        return nullptr;
    return &bitmap_;
}

// ------------------------------------------------------------- public ---

void VideoStreamDeleter::operator()(VideoStream* stream) const {
    delete stream;
}

void FrameReaderDeleter::operator()(FrameReader* reader) const {
    delete reader;
}

VideoStreamPtr OpenVideoStream(const std::string& path, AviStatus* status) {
    quietLibraries();
    auto fail = [status](AviStatus s) {
        if (status) *status = s;
        return VideoStreamPtr();
    };
    if (isSerFile(path)) {
        std::unique_ptr<SerFile> ser = SerFile::open(path, status);
        if (!ser) return VideoStreamPtr();
        VideoStreamPtr stream(new VideoStream);
        stream->ser = std::move(ser);
        stream->modifiedMicros = modifiedMicrosOf(path);
        return stream;
    }
    std::error_code error;
    const auto fileBytes = std::filesystem::file_size(path, error);
    if (error) return fail(AviStatus::cannotOpen);
    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", readableContainers, 0);
    av_dict_set(&options, "protocol_whitelist", readableProtocols, 0);
    AVFormatContext* raw = nullptr;
    // "file:" keeps a name with a colon from being taken for another protocol.
    const int opened = avformat_open_input(&raw, ("file:" + path).c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) return fail(AviStatus::cannotOpen);
    auto demuxer = std::make_shared<Demuxer>();
    demuxer->format.reset(raw);
    demuxer->fileBytes = static_cast<std::int64_t>(fileBytes);
    if (avformat_find_stream_info(raw, nullptr) < 0) return fail(AviStatus::cannotOpen);
    const int index = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) return fail(AviStatus::noVideoStream);
    demuxer->streamIndex = index;
    demuxer->isAvi =
        raw->iformat && raw->iformat->name && std::strcmp(raw->iformat->name, "avi") == 0;
    const AVCodecParameters* par = raw->streams[index]->codecpar;
    if (!sizeAcceptable(par->width, par->height)) return fail(AviStatus::badFrameSize);
    // Only the video stream is read.
    for (unsigned i = 0; i < raw->nb_streams; ++i)
        if (static_cast<int>(i) != index) raw->streams[i]->discard = AVDISCARD_ALL;
    // AVI streams are numbered in the order of their headers, as FFmpeg numbers them.
    if (demuxer->isAvi) demuxer->moviFrames = countMoviChunks(path, index);

    VideoStreamPtr stream(new VideoStream);
    stream->demuxer = std::move(demuxer);
    stream->modifiedMicros = modifiedMicrosOf(path);
    if (status) *status = AviStatus::ok;
    return stream;
}

void ReleaseStream(VideoStreamPtr& stream) {
    stream.reset();
}

std::int64_t StreamLength(const VideoStream& stream) {
    if (stream.ser) return stream.ser->frameCount();
    const Demuxer& d = *stream.demuxer;
    // Headers and indices can be missing (a recording that never finished),
    // short (empty chunks of dropped frames are not indexed) or made up;
    // the chunks themselves are what the file holds.
    if (d.isAvi && d.moviFrames) return *d.moviFrames;
    std::int64_t length = 0;
    AVStream* st = d.stream();
    const AVRational rate = frameRateOf(d);
    if (st->nb_frames > 0)
        length = st->nb_frames;
    else if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
        length = av_rescale_q(st->duration, st->time_base, av_inv_q(rate));
    else if (d.format->duration != AV_NOPTS_VALUE && d.format->duration > 0)
        length = av_rescale_q(d.format->duration, AVRational{1, AV_TIME_BASE}, av_inv_q(rate));
    // A header may claim anything; the file cannot hold more than this.
    return std::clamp<std::int64_t>(length, 0, d.fileBytes / minimumFrameBytes);
}

namespace {

// A SER file's header as an uncompressed AVI stream would carry it; the rate
// comes from the capture times (1000ths of a frame), 25 when it has none.
AviStreamHeader serStreamInfo(const SerFile& file) {
    AviStreamHeader header;
    header.fccHandler = fourCC('D', 'I', 'B', ' ');
    const double rate = file.frameRate();
    header.scale = 1000;
    header.rate = rate > 0 && rate < 1e6 ? static_cast<std::uint32_t>(rate * 1000 + 0.5) : 25000;
    if (header.rate == 0) header.rate = 25000;
    header.length =
        static_cast<std::uint32_t>(std::min<std::int64_t>(file.frameCount(), UINT32_MAX));
    header.frame = AviRect{0, 0, file.header().width, file.header().height};
    return header;
}

}  // namespace

const SerFile* SerFileOf(const VideoStream& stream) {
    return stream.ser.get();
}

std::int64_t FrameTimeMicros(const VideoStream& stream, std::int64_t n) {
    if (stream.ser) {
        std::int64_t ticks = stream.ser->frameTime(n);
        if (ticks == 0 && plausibleSerTime(stream.ser->header().dateTimeUtc))
            ticks = stream.ser->header().dateTimeUtc;
        return ticks ? unixMicrosFromSerTicks(ticks) : stream.modifiedMicros;
    }
    const Demuxer& d = *stream.demuxer;
    // The recording's own time: FFmpeg gives the AVI "IDIT" chunk and the
    // creation time of other containers as metadata.
    for (const char* key : {"creation_time", "date"}) {
        const AVDictionaryEntry* e = av_dict_get(d.format->metadata, key, nullptr, 0);
        std::int64_t micros = 0;
        if (!e || av_parse_time(&micros, e->value, 0) < 0 || micros <= 0) continue;
        const AVRational rate = frameRateOf(d);
        if (n > 0 && validRational(rate)) micros += av_rescale(n, 1000000LL * rate.den, rate.num);
        return micros;
    }
    return stream.modifiedMicros;
}

AviStreamHeader StreamInfo(const VideoStream& stream) {
    if (stream.ser) return serStreamInfo(*stream.ser);
    const Demuxer& d = *stream.demuxer;
    const AVStream* st = d.stream();
    AviStreamHeader header;
    header.fccType = streamTypeVideo;
    header.fccHandler = st->codecpar->codec_tag;
    AVRational rate = frameRateOf(d);
    // Both terms must fit the header's 32-bit fields.
    if (rate.num > 0 && rate.den > 0) {
        header.rate = static_cast<std::uint32_t>(rate.num);
        header.scale = static_cast<std::uint32_t>(rate.den);
    }
    const std::int64_t length = StreamLength(stream);
    header.length = static_cast<std::uint32_t>(std::min<std::int64_t>(length, UINT32_MAX));
    header.quality = -1;
    header.frame = AviRect{0, 0, st->codecpar->width, st->codecpar->height};
    if (const AVDictionaryEntry* title = av_dict_get(st->metadata, "title", nullptr, 0))
        header.name = std::string(title->value).substr(0, 63);
    return header;
}

FrameReaderPtr OpenFrameReader(VideoStream& stream, AviStatus* status, bool fullDepth) {
    auto fail = [status](AviStatus s) {
        if (status) *status = s;
        return FrameReaderPtr();
    };
    if (stream.ser) {
        if (status) *status = AviStatus::ok;
        return FrameReaderPtr(new SerFrameReader(stream.ser, fullDepth));
    }
    AVStream* st = stream.demuxer->stream();
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) return fail(AviStatus::unsupportedCodec);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (!context) return fail(AviStatus::outOfMemory);
    std::unique_ptr<AVCodecContext, CodecCloser> owned(context);
    if (avcodec_parameters_to_context(context, st->codecpar) < 0)
        return fail(AviStatus::unsupportedCodec);
    context->pkt_timebase = st->time_base;
    if (avcodec_open2(context, codec, nullptr) < 0) return fail(AviStatus::unsupportedCodec);
    auto made = std::make_unique<FfmpegFrameReader>(stream.demuxer, owned.release());
    if (!made->valid()) return fail(AviStatus::outOfMemory);
    made->findFirstFrame();
    if (status) *status = AviStatus::ok;
    return FrameReaderPtr(made.release());
}

void CloseFrameReader(FrameReaderPtr& reader) {
    reader.reset();
}

const PackedBitmap* ReadFrame(FrameReader& reader, std::int64_t n) {
    return reader.read(n);
}

}  // namespace nj::sources
