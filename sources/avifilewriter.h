#pragma once
// Writes one video stream into an AVI file: the stream header and bitmap
// format the caller gives, then frames 0, 1, 2, ... as chunks. Files grow
// past 1 GiB in OpenDML parts ("AVIX") with standard indices, so players
// and FFmpeg read them whole; the first part keeps a legacy "idx1".
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "sources/avifile.h"

namespace nj::sources {

struct AviWriteOptions {
    // A capture never replaces a file; other callers overwrite.
    bool replaceExisting = true;
    // Largest RIFF part, indices included. Smaller values are for tests.
    std::uint64_t partLimitBytes = std::uint64_t{1} << 30;
};

class AviFile;
struct AviFileDeleter {
    void operator()(AviFile* file) const;
};
using AviFilePtr = std::unique_ptr<AviFile, AviFileDeleter>;

// The file is written under a temporary name in the same folder and takes
// its own name only when it is released whole, so a recording that fails
// never leaves a broken file, nor harms the one that had the name before.
AviFilePtr CreateAviFile(const std::string& path, AviStatus* status = nullptr,
                         const AviWriteOptions& options = {});
// The single video stream. Its length and suggested buffer size are kept up
// to date as frames are written; every other field is written as given.
AviStatus CreateStream(AviFile& file, const AviStreamHeader& header);
// The frames' bitmap format, with the colour table of 8-bit frames.
AviStatus SetFormat(AviFile& file, const BitmapInfoHeader& format,
                    std::span<const RgbQuad> colourTable = {});
// Frame `index` must be the next one (0, 1, 2, ...). After a failure the
// file takes no more frames.
AviStatus WriteFrame(AviFile& file, std::int64_t index, std::span<const std::uint8_t> bytes,
                     bool keyFrame = true);
std::int64_t FramesWritten(const AviFile& file);
// The stream's frame rate (rate / scale) as the final headers will give it,
// for a rate only known once the frames have come.
AviStatus SetFrameRate(AviFile& file, std::uint32_t rate, std::uint32_t scale);
// Writes the indices and the final headers and closes the file. Dropping
// the file without it does the same but loses the status.
AviStatus ReleaseFile(AviFilePtr& file);
// Drops the file unwritten: the temporary goes, the name keeps what it held.
void AbandonFile(AviFilePtr& file);

}  // namespace nj::sources
