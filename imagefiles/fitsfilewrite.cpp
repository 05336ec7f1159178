#include "imagefiles/fitsfilewrite.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "common/atomicfile.h"
#include "common/vectorversions.h"
#include "imagefiles/fitscard.h"

namespace nj::imagefiles {

namespace {

// The file is put together in a buffer of this size (a multiple of the
// uncached alignment) and written in one call per buffer.
constexpr std::size_t chunkBytes = 4 * 1024 * 1024;
// Smaller files go through the page cache, where they cost little.
constexpr std::size_t uncachedFrom = 1024 * 1024;

NJ_WIDE_VERSIONS
void bigEndian32(const std::int32_t* __restrict values, std::size_t count,
                 unsigned char* __restrict out) {
    for (std::size_t x = 0; x < count; ++x) {
        const std::uint32_t v = __builtin_bswap32(static_cast<std::uint32_t>(values[x]));
        std::memcpy(out + 4 * x, &v, 4);
    }
}

NJ_WIDE_VERSIONS
void bigEndian16(const std::int32_t* __restrict values, std::size_t count,
                 unsigned char* __restrict out) {
    for (std::size_t x = 0; x < count; ++x) {
        const std::uint16_t v = __builtin_bswap16(static_cast<std::uint16_t>(values[x]));
        std::memcpy(out + 2 * x, &v, 2);
    }
}

struct FreeBuffer {
    void operator()(unsigned char* p) const { std::free(p); }
};

// Fills a buffer with the file's bytes in order and writes it out each time
// it is full: past the page cache when the file is large.
class ChunkedFile {
  public:
    ChunkedFile(common::AtomicFile& file, std::size_t total)
        : file_(file),
          uncached_(total >= uncachedFrom),
          size_(std::min(chunkBytes, (total + common::AtomicFile::uncachedAlignment - 1) /
                                         common::AtomicFile::uncachedAlignment *
                                         common::AtomicFile::uncachedAlignment)),
          buffer_(static_cast<unsigned char*>(std::aligned_alloc(
              common::AtomicFile::uncachedAlignment, std::max<std::size_t>(size_, 1)))) {}

    bool allocated() const { return buffer_ != nullptr; }
    // Room for at most want bytes at the end of the buffer (after writing
    // it out when it is full); nullptr after a failed write.
    unsigned char* room(std::size_t want, std::size_t& granted) {
        if (used_ == size_ && !flush()) return nullptr;
        granted = std::min(want, size_ - used_);
        return buffer_.get() + used_;
    }
    void commitRoom(std::size_t bytes) { used_ += bytes; }
    bool append(const void* data, std::size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        while (size > 0) {
            std::size_t n = 0;
            unsigned char* out = room(size, n);
            if (!out) return false;
            std::memcpy(out, p, n);
            commitRoom(n);
            p += n;
            size -= n;
        }
        return true;
    }
    bool appendZeros(std::size_t size) {
        while (size > 0) {
            std::size_t n = 0;
            unsigned char* out = room(size, n);
            if (!out) return false;
            std::memset(out, 0, n);
            commitRoom(n);
            size -= n;
        }
        return true;
    }
    // Writes what is left: the whole uncached blocks so, the rest as usual.
    bool finish() {
        const std::size_t whole =
            uncached_ ? used_ - used_ % common::AtomicFile::uncachedAlignment : 0;
        if (whole > 0 && !file_.writeUncached(buffer_.get(), whole)) return false;
        const bool ok = file_.write(buffer_.get() + whole, used_ - whole);
        used_ = 0;
        return ok;
    }

  private:
    bool flush() {
        const bool ok = uncached_ ? file_.writeUncached(buffer_.get(), used_)
                                  : file_.write(buffer_.get(), used_);
        used_ = 0;
        return ok;
    }

    common::AtomicFile& file_;
    const bool uncached_;
    const std::size_t size_;
    std::unique_ptr<unsigned char, FreeBuffer> buffer_;
    std::size_t used_ = 0;
};

FitsWriteResult reportFailure(host::Prompts& prompts, int error) {
    if (error == ENOSPC || error == EDQUOT) {
        prompts.message(diskFullText);
        return FitsWriteResult::DiskFull;
    }
    prompts.message(writeErrorText);
    return FitsWriteResult::WriteError;
}

}  // namespace

FitsWriteResult writeFitsFile(const std::string& path, std::string_view header,
                              const std::int32_t* plane, int width, int height, int bytesPerPixel,
                              host::Prompts& prompts, int* errorNumber) {
    int ignored = 0;
    int& error = errorNumber ? *errorNumber : ignored;
    error = 0;
    auto report = [&prompts, &error](int why) {
        error = why;
        return reportFailure(prompts, why);
    };
    // A header of whole records ends between two values, and so does every
    // buffer after it.
    if (width < 0 || height < 0 || (bytesPerPixel != 2 && bytesPerPixel != 4) ||
        header.size() % bytesPerPixel != 0 || (plane == nullptr && width > 0 && height > 0)) {
        return report(EINVAL);
    }
    // An existing file we may not write is skipped as if it could not be created.
    if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0) {
        error = errno;
        return FitsWriteResult::NotCreated;
    }
    common::AtomicFile file(path);
    if (!file.isOpen()) {
        error = file.error();
        return FitsWriteResult::NotCreated;
    }

    const std::size_t rowBytes = static_cast<std::size_t>(width) * bytesPerPixel;
    const std::size_t dataBytes = rowBytes * static_cast<std::size_t>(height);
    ChunkedFile out(file, header.size() + dataBytes + fitsDataPadding(dataBytes));
    if (!out.allocated()) return report(ENOMEM);
    if (!out.append(header.data(), header.size())) return report(file.error());
    // Bottom row first; a row may span two buffers.
    for (int r = height - 1; r >= 0 && rowBytes > 0; --r) {
        const std::int32_t* row =
            plane + static_cast<std::size_t>(r) * static_cast<std::size_t>(width);
        std::size_t done = 0;
        while (done < static_cast<std::size_t>(width)) {
            std::size_t bytes = 0;
            unsigned char* to = out.room((width - done) * bytesPerPixel, bytes);
            if (!to) return report(file.error());
            const std::size_t count = bytes / bytesPerPixel;
            if (bytesPerPixel == 4) {
                bigEndian32(row + done, count, to);
            } else {
                bigEndian16(row + done, count, to);
            }
            out.commitRoom(count * bytesPerPixel);
            done += count;
        }
    }
    if (!out.appendZeros(fitsDataPadding(dataBytes)) || !out.finish()) return report(file.error());
    if (!file.commit()) return report(file.error());
    return FitsWriteResult::Written;
}

}  // namespace nj::imagefiles
