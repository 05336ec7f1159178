/*
 * Builds a SER file through positioned writes on the descriptor of an AtomicFile. create() checks
 * the layout, opens the temporary and writes a header with frame count 0; writeFrame() places each
 * frame by its index and collects its time in memory; finish() adds the trailer, patches the count
 * and commits. Once a frame fails, error_ stays set and further frames are refused, yet finish()
 * can still place the whole ones. Whatever was not committed is dropped by abandon(), also from
 * the destructor.
 */
#include "sources/serwriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "common/atomicfile.h"

namespace nj::sources {

namespace {

// Lowest byte first whatever the host's byte order: 640 in 4 bytes becomes 80 02 00 00 in hex.
void putLe(std::uint8_t* p, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A fixed 40-byte field, padded with spaces and without a terminator; longer text is cut.
void putText(std::uint8_t* p, const std::string& text) {
    std::memset(p, ' ', 40);
    std::memcpy(p, text.data(), std::min<std::size_t>(text.size(), 40));
}

// The local time of the same instant, in the same ticks.
std::int64_t localTicks(std::int64_t utcTicks) {
    // The offset is the one in force at that instant, so summer time counts; two hours east of UTC
    // adds 7200 seconds' worth of ticks.
    const std::int64_t micros = unixMicrosFromSerTicks(utcTicks);
    const std::time_t seconds = static_cast<std::time_t>(micros / 1000000);
    std::tm local{};
    if (!localtime_r(&seconds, &local)) return utcTicks;
    return utcTicks + static_cast<std::int64_t>(local.tm_gmtoff) * serTicksPerSecond;
}

}  // namespace

SerLayout layoutOf(const SerHeader& header) {
    SerLayout layout;
    layout.colourId = header.colourId;
    layout.width = header.width;
    layout.height = header.height;
    layout.pixelDepth = header.pixelDepth;
    layout.startUtcTicks = header.dateTimeUtc;
    return layout;
}

SerWriter::~SerWriter() {
    abandon();
}

std::unique_ptr<SerWriter> SerWriter::create(const std::string& path, const SerLayout& layout,
                                             AviStatus* status, bool replaceExisting) {
    auto fail = [status](AviStatus s) {
        if (status) *status = s;
        return std::unique_ptr<SerWriter>();
    };
    if (layout.width <= 0 || layout.height <= 0 || layout.width > 32768 || layout.height > 32768 ||
        layout.pixelDepth < 1 || layout.pixelDepth > 16 || serPlanes(layout.colourId) == 0)
        return fail(AviStatus::badHeader);
    if (!replaceExisting && ::access(path.c_str(), F_OK) == 0) return fail(AviStatus::fileExists);
    std::unique_ptr<SerWriter> w(new SerWriter);
    w->out_ = std::make_unique<common::AtomicFile>(
        path, common::AtomicFileOptions{.replaceExisting = replaceExisting, .tag = ".ser"});
    w->fd_ = w->out_->descriptor();
    if (w->fd_ < 0) return fail(AviStatus::cannotCreate);
    // Widened before multiplying: the largest sides with 2-byte values give 2^31 bytes per plane,
    // too many for an int.
    w->frameBytes_ =
        static_cast<std::size_t>(layout.width) * static_cast<std::size_t>(layout.height) *
        static_cast<std::size_t>(serPlanes(layout.colourId)) * (layout.pixelDepth > 8 ? 2u : 1u);
    // The fields adjoin: 14 + 7 x 4 = 42, three texts of 40 reach 162 and two 8-byte times end at
    // 178, so h is filled completely.
    std::uint8_t h[serHeaderBytes];
    std::memcpy(h, "LUCAM-RECORDER", 14);
    putLe(h + 14, 0, 4);  // camera series
    putLe(h + 18, static_cast<std::uint32_t>(layout.colourId), 4);
    putLe(h + 22, 1, 4);  // 16-bit values little-endian
    putLe(h + 26, static_cast<std::uint32_t>(layout.width), 4);
    putLe(h + 30, static_cast<std::uint32_t>(layout.height), 4);
    putLe(h + 34, static_cast<std::uint32_t>(layout.pixelDepth), 4);
    putLe(h + 38, 0, 4);  // frame count, set by finish()
    putText(h + 42, layout.observer);
    putText(h + 82, layout.instrument);
    putText(h + 122, layout.telescope);
    putLe(h + 162, static_cast<std::uint64_t>(localTicks(layout.startUtcTicks)), 8);
    putLe(h + 170, static_cast<std::uint64_t>(layout.startUtcTicks), 8);
    if (!w->writeAll(h, sizeof h, 0)) return fail(AviStatus::cannotCreate);
    if (status) *status = AviStatus::ok;
    return w;
}

bool SerWriter::writeAll(const void* data, std::size_t bytes, std::int64_t offset) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    // pwrite may take fewer bytes than asked, so the rest is sent from where it stopped. A signal
    // only means another try; a write of 0 bytes sets no errno and is recorded as a full disk.
    while (bytes > 0) {
        const ssize_t n = ::pwrite(fd_, p, bytes, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error_ = n < 0 ? errno : ENOSPC;
            return false;
        }
        p += n;
        bytes -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

AviStatus SerWriter::writeFrame(std::span<const std::uint8_t> stored, std::int64_t utcTicks) {
    if (fd_ < 0 || error_ != 0) return AviStatus::writeFailed;
    if (stored.size() != frameBytes_) return AviStatus::badHeader;
    // Counted from whole frames, not from the file's length, so finish() finds the trailer's place
    // by the same sum.
    const std::int64_t offset = static_cast<std::int64_t>(serHeaderBytes) +
                                frames_ * static_cast<std::int64_t>(frameBytes_);
    if (!writeAll(stored.data(), stored.size(), offset)) {
        // The part of the frame that went out is no frame.
        if (::ftruncate(fd_, offset) != 0) {
        }
        return AviStatus::writeFailed;
    }
    // A single frame without a time costs the whole file its trailer.
    if (utcTicks == 0) untimed_ = true;
    std::uint8_t t[8];
    putLe(t, static_cast<std::uint64_t>(utcTicks), 8);
    times_.append(reinterpret_cast<const char*>(t), 8);
    ++frames_;
    return AviStatus::ok;
}

AviStatus SerWriter::finish() {
    if (fd_ < 0) return AviStatus::writeFailed;
    if (frames_ == 0) {
        abandon();
        return AviStatus::badHeader;
    }
    const std::int64_t end = static_cast<std::int64_t>(serHeaderBytes) +
                             frames_ * static_cast<std::int64_t>(frameBytes_);
    // A trailer that does not fit must not make failed() true, so the error from the frames is put
    // back afterwards.
    const int earlier = error_;
    if (untimed_) {
        // Times for some frames only: none rather than wrong ones.
    } else if (!writeAll(times_.data(), times_.size(), end)) {
        // No room for the times: the frames alone still make a valid file.
        if (::ftruncate(fd_, end) != 0) {
        }
    }
    error_ = earlier;
    std::uint8_t count[4];
    putLe(count, static_cast<std::uint64_t>(std::min<std::int64_t>(frames_, INT32_MAX)), 4);
    const int before = error_;
    // Overwrites the 0 that create() put at offset 38; the file does not grow, so this can work on
    // a full disk too.
    const bool counted = writeAll(count, 4, 38);
    error_ = before != 0 ? before : error_;
    if (!counted || !out_->commit()) {
        // Read before abandon(), which destroys out_. EEXIST means that the target appeared after
        // the check in create().
        const AviStatus status =
            out_->error() == EEXIST ? AviStatus::fileExists : AviStatus::writeFailed;
        abandon();
        return status;
    }
    out_.reset();
    fd_ = -1;
    return AviStatus::ok;
}

void SerWriter::abandon() {
    out_.reset();  // the temporary goes; the name keeps what it held
    fd_ = -1;
}

}  // namespace nj::sources
