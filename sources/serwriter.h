#pragma once
// Writes SER files: the 178-byte header with the start time (UTC and local),
// the frames as stored (top row first; 16-bit values little-endian, which
// the header says with its little-endian flag set), and a trailer with the
// UTC time of every frame. A file is written under a temporary name and put
// in its place by finish(); after a failed write (a full disk) finish()
// still places a valid file holding the frames written whole.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "common/atomicfile.h"
#include "sources/avifile.h"
#include "sources/serfile.h"

namespace nj::sources {

// The header fields a new file takes; frameCount and the byte-order flag
// are the writer's own.
struct SerLayout {
    std::int32_t colourId = serMono;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t pixelDepth = 8;  // 1..8: one byte per value, 9..16: two
    std::int64_t startUtcTicks = 0;
    std::string observer, instrument, telescope;  // at most 40 characters each
};

// The layout of an existing file, for a copy of it.
SerLayout layoutOf(const SerHeader& header);

class SerWriter {
  public:
    ~SerWriter();  // drops the file unless finished
    SerWriter(const SerWriter&) = delete;
    SerWriter& operator=(const SerWriter&) = delete;

    // nullptr with the reason: an impossible layout, an existing file (when
    // not replaceExisting), or no temporary beside the target.
    static std::unique_ptr<SerWriter> create(const std::string& path, const SerLayout& layout,
                                             AviStatus* status = nullptr,
                                             bool replaceExisting = false);

    std::size_t frameBytes() const { return frameBytes_; }
    // Appends one frame of frameBytes() stored bytes taken at utcTicks (0:
    // not known; the file then gets no trailer).
    // writeFailed (errno kept in error()) when the disk refused it: the file
    // then takes no more frames.
    AviStatus writeFrame(std::span<const std::uint8_t> stored, std::int64_t utcTicks);
    std::int64_t frames() const { return frames_; }
    std::uint64_t bytesWritten() const {
        return serHeaderBytes + static_cast<std::uint64_t>(frames_) * frameBytes_;
    }
    bool failed() const { return error_ != 0; }
    int error() const { return error_; }
    // Writes the trailer and the frame count and puts the file in its place
    // (the trailer is left out when the disk has no room for it). ok when
    // the file is in place with frames() frames; a file without frames is
    // dropped (badHeader).
    AviStatus finish();
    void abandon();

  private:
    SerWriter() = default;
    bool writeAll(const void* data, std::size_t bytes, std::int64_t offset);

    // Written under a temporary name until it is finished.
    std::unique_ptr<common::AtomicFile> out_;
    int fd_ = -1;  // out_'s descriptor
    std::size_t frameBytes_ = 0;
    std::int64_t frames_ = 0;
    std::string times_;  // the trailer, 8 bytes a frame
    int error_ = 0;
    bool untimed_ = false;
};

}  // namespace nj::sources
