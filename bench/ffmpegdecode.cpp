/*
 * Decodes a whole video through FFmpeg in two independent ways, as timing references. One drives
 * the libraries inside the calling process and returns a frame count, leaving the timing to its
 * caller. The other spawns the ffmpeg program, waits for it and reports its wall time, CPU time
 * and success.
 */
#include "bench/ffmpegdecode.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace nj::bench {

int bareFfmpegDecode(const std::string& path) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return -1;
    avformat_find_stream_info(format, nullptr);
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* codec = avcodec_find_decoder(format->streams[index]->codecpar->codec_id);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(context, format->streams[index]->codecpar);
    context->thread_count = 1;  // as "ffmpeg -threads 1"
    avcodec_open2(context, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int decoded = 0;
    while (av_read_frame(format, packet) >= 0) {
        // Packets of other streams are passed over. One packet may give no frame or several, so
        // the decoder is emptied before the next is sent.
        if (packet->stream_index == index && avcodec_send_packet(context, packet) >= 0)
            while (avcodec_receive_frame(context, frame) == 0) ++decoded;
        av_packet_unref(packet);
    }
    // The null packet starts draining: frames the decoder still holds back, for reordering say,
    // come out only now and would otherwise be missing from the count.
    avcodec_send_packet(context, nullptr);
    while (avcodec_receive_frame(context, frame) == 0) ++decoded;
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    avformat_close_input(&format);
    return decoded;
}

namespace {

double monotonicSeconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// For example, 2 s and 500000 us give 2.5.
double seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec);
}

}  // namespace

CommandRun ffmpegCommandDecode(const std::string& path) {
    const char* argv[] = {"ffmpeg",   "-threads", "1",  "-i",   path.c_str(), "-f",   "rawvideo",
                          "-pix_fmt", "bgr24",    "-f", "null", "-",          nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    CommandRun run;
    const double start = monotonicSeconds();
    pid_t pid = 0;
    const int spawned =
        posix_spawnp(&pid, "ffmpeg", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The spawn call returns its error number directly; the caller then gets ok false and zero
    // times.
    if (spawned != 0) return run;
    int status = 0;
    rusage usage{};
    // Reaps the child and fetches its resource usage in one call, which waitpid could not do.
    if (wait4(pid, &status, 0, &usage) != pid) return run;
    run.wallSeconds = monotonicSeconds() - start;
    run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    // A child ended by a signal leaves ok false, though its times are filled in.
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

}  // namespace nj::bench
