#pragma once
// The references of the video benchmarks: FFmpeg reads and decodes every
// frame of a file, nothing more; in this process through its libraries, or
// as the ffmpeg program run on it.
#include <string>

namespace nj::bench {

// The number of frames decoded, or -1 when the file cannot be opened. One
// decoding thread, as "ffmpeg -threads 1".
int bareFfmpegDecode(const std::string& path);

struct CommandRun {
    bool ok = false;  // the program ran and succeeded
    double wallSeconds = 0;
    double cpuSeconds = 0;  // user and system time of the child
};

// `ffmpeg -threads 1 -i <path> -f rawvideo -pix_fmt bgr24 -f null -`: every
// frame decoded and converted to BGR bitmaps, then dropped.
CommandRun ffmpegCommandDecode(const std::string& path);

}  // namespace nj::bench
