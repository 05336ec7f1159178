#pragma once
// The reference of the video benchmarks: FFmpeg reads and decodes every
// frame of a file, nothing more.
#include <string>

namespace nj::bench {

// The number of frames decoded, or -1 when the file cannot be opened.
int bareFfmpegDecode(const std::string& path);

}  // namespace nj::bench
