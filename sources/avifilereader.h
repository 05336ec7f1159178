#pragma once
// Reads the video stream of an AVI file (through FFmpeg, whatever the codec)
// or of a SER file frame by frame as uncompressed 8- or 24-bit bitmaps.
#include <cstdint>
#include <memory>
#include <string>

#include "sources/avifile.h"

namespace nj::sources {

class VideoStream;
class FrameReader;
struct VideoStreamDeleter {
    void operator()(VideoStream* stream) const;
};
struct FrameReaderDeleter {
    void operator()(FrameReader* reader) const;
};
using VideoStreamPtr = std::unique_ptr<VideoStream, VideoStreamDeleter>;
using FrameReaderPtr = std::unique_ptr<FrameReader, FrameReaderDeleter>;

// The file's video stream, or nullptr with the reason in status.
VideoStreamPtr OpenVideoStream(const std::string& path, AviStatus* status = nullptr);
void ReleaseStream(VideoStreamPtr& stream);

// The stream header as an AVI file of the same video would carry it: type
// "vids", the codec's four-character code, rate / scale for the frame rate,
// the length, quality -1 and the frame rectangle.
AviStreamHeader StreamInfo(const VideoStream& stream);
// Number of frames.
std::int64_t StreamLength(const VideoStream& stream);
// The SER file behind the stream; nullptr for other files.
const class SerFile* SerFileOf(const VideoStream& stream);
// When frame n was taken, in microseconds since 1970 (UTC): a SER file's
// time of the frame, else its header's start time; an AVI file's own
// recording time (with n frame intervals on); otherwise the time the file
// was last written.
std::int64_t FrameTimeMicros(const VideoStream& stream, std::int64_t n);

// A decoder for the stream. It shares the stream's file, so it stays valid
// when the stream is released first. fullDepth: SER frames of more than 8
// bits come out whole, as 16-bit grey or 48-bit blue-green-red bitmaps
// (two little-endian bytes a value); other frames as without it.
FrameReaderPtr OpenFrameReader(VideoStream& stream, AviStatus* status = nullptr,
                               bool fullDepth = false);
void CloseFrameReader(FrameReaderPtr& reader);

// Frame n (0 = first), or nullptr when it cannot be read. Grey and grey-
// palette frames come out 8-bit with their colour table, every other pixel
// format 24-bit. The bitmap belongs to the reader and stays valid until the
// next ReadFrame. Reading n + 1 after n decodes on; any other index seeks to
// the key frame before n and decodes forward to it.
const PackedBitmap* ReadFrame(FrameReader& reader, std::int64_t n);

}  // namespace nj::sources
