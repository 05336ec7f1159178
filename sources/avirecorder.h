#pragma once
// An AVI file being recorded from a video source, frame by frame as the
// frames arrive: uncompressed 24-bit BGR or 8-bit grey at a fixed rate.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sources/avifilewriter.h"

namespace nj::sources {

// What a caller asks of a recording.
struct RecordingRequest {
    std::string path;
    int timeLimitSeconds = 0;
    double frameRateHz = 0.0;  // 0: the source's own rate
};

// Header terms of a frame rate as capture drivers write them: rate
// 1,000,000 and the microseconds per frame as the scale.
struct AviRate {
    std::uint32_t rate = 1000000;
    std::uint32_t scale = 33333;
};
AviRate aviRateOf(double framesPerSecond);

class AviRecorder {
  public:
    struct Format {
        int width = 0;
        int height = 0;
        bool grey = false;
        AviRate rate;
    };

    // Creates the file under a temporary name; false when it cannot be made.
    bool open(const std::string& path, const Format& format);
    bool isOpen() const { return file_ != nullptr; }
    // One frame, top row first with rows of width * bitsPerPixel / 8 bytes,
    // 24-bit BGR or 8-bit grey; converted to the recording's format. False
    // when it does not fit the recording or the write failed (the file is
    // then given up).
    bool write(int width, int height, int bitsPerPixel, std::span<const std::uint8_t> topDown);
    std::int64_t frames() const { return frames_; }
    // The rate the headers give, when the frames turned out to come at
    // another one than the recording was opened with.
    void setRate(const AviRate& rate);
    // Puts the file in its place when it holds a frame and was written whole;
    // otherwise the name keeps what it held. False then.
    bool finish();

  private:
    AviFilePtr file_;
    Format format_;
    std::size_t stride_ = 0;
    std::vector<std::uint8_t> dib_;
    std::int64_t frames_ = 0;
};

}  // namespace nj::sources
