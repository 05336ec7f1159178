// Frames of an FFmpeg stream by their number: decoding ahead, seeking to
// the key frame before, and converting into bottom-up bitmaps.
#include <algorithm>
#include <cstring>
#include <new>

#include "sources/ffmpegvideo.h"

namespace nj::sources {

namespace {

constexpr std::size_t maxFrameBytes = std::size_t{1} << 30;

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

}  // namespace nj::sources
