#include "sources/avifilereader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>

#include "sources/avimoviscan.h"
#include "sources/ffmpegvideo.h"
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

}  // namespace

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
