#include "imagefiles/fitsfilewrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <vector>

#include "imagefiles/fitscard.h"

namespace nj::imagefiles {

namespace {

// Rows are converted into a buffer of about this size and written in one call.
constexpr std::size_t chunkBytes = 1 << 20;

class TempFile {
  public:
    ~TempFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!name_.empty()) ::unlink(name_.c_str());
    }

    // Creates a new file beside the target. False when that is impossible.
    bool create(const std::string& target) {
        static std::atomic<unsigned> counter{0};
        // A short hidden name, so that a target name near the length limit still works.
        const std::size_t slash = target.rfind('/');
        const std::string directory = slash == std::string::npos ? "" : target.substr(0, slash + 1);
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = directory + ".nightjar-" + std::to_string(::getpid()) + "-" +
                               std::to_string(counter.fetch_add(1)) + ".part";
            fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ >= 0) {
                name_ = std::move(name);
                return true;
            }
            if (errno != EEXIST) return false;
        }
        return false;
    }

    // Writes everything; errno tells why when false.
    bool write(const void* data, std::size_t size) {
        const char* p = static_cast<const char*>(data);
        while (size > 0) {
            const ssize_t n = ::write(fd_, p, size);
            if (n < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            if (n == 0) {
                errno = EIO;
                return false;
            }
            p += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

    bool closeAndRename(const std::string& target) {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) return false;
        if (::rename(name_.c_str(), target.c_str()) != 0) return false;
        name_.clear();
        return true;
    }

  private:
    int fd_ = -1;
    std::string name_;
};

// Converts file rows [first, first + count) into big-endian bytes.
void convertRows(const std::int32_t* plane, int width, int height, int first, int count,
                 int bytesPerPixel, unsigned char* out) {
    for (int r = first; r < first + count; ++r) {
        const std::int32_t* row =
            plane + static_cast<std::size_t>(height - 1 - r) * static_cast<std::size_t>(width);
        if (bytesPerPixel == 4) {
            for (int x = 0; x < width; ++x) {
                const auto v = static_cast<std::uint32_t>(row[x]);
                out[0] = static_cast<unsigned char>(v >> 24);
                out[1] = static_cast<unsigned char>(v >> 16);
                out[2] = static_cast<unsigned char>(v >> 8);
                out[3] = static_cast<unsigned char>(v);
                out += 4;
            }
        } else {
            for (int x = 0; x < width; ++x) {
                const auto v = static_cast<std::uint16_t>(row[x]);
                out[0] = static_cast<unsigned char>(v >> 8);
                out[1] = static_cast<unsigned char>(v);
                out += 2;
            }
        }
    }
}

FitsWriteResult report(host::Prompts& prompts, int error) {
    if (error == ENOSPC || error == EDQUOT) {
        prompts.message(diskFullText);
        return FitsWriteResult::DiskFull;
    }
    prompts.message(writeErrorText);
    return FitsWriteResult::WriteError;
}

// A symbolic link is replaced at the file it points to, not turned into a file.
std::string resolvedTarget(const std::string& path) {
    std::error_code error;
    if (std::filesystem::is_symlink(path, error)) {
        auto real = std::filesystem::weakly_canonical(path, error);
        if (!error) return real.string();
    }
    return path;
}

}  // namespace

FitsWriteResult writeFitsFile(const std::string& path, std::string_view header,
                              const std::int32_t* plane, int width, int height, int bytesPerPixel,
                              host::Prompts& prompts) {
    if (width < 0 || height < 0 || (bytesPerPixel != 2 && bytesPerPixel != 4) ||
        (plane == nullptr && width > 0 && height > 0)) {
        return report(prompts, EINVAL);
    }
    const std::string target = resolvedTarget(path);
    // An existing file we may not write is skipped as if it could not be created.
    if (::access(target.c_str(), F_OK) == 0 && ::access(target.c_str(), W_OK) != 0) {
        return FitsWriteResult::NotCreated;
    }
    TempFile file;
    if (!file.create(target)) return FitsWriteResult::NotCreated;

    if (!file.write(header.data(), header.size())) return report(prompts, errno);

    const std::size_t rowBytes = static_cast<std::size_t>(width) * bytesPerPixel;
    std::size_t dataBytes = 0;
    if (rowBytes > 0 && height > 0) {
        const int rowsPerChunk =
            static_cast<int>(std::clamp<std::size_t>(chunkBytes / rowBytes, 1, height));
        std::vector<unsigned char> buffer(rowBytes * rowsPerChunk);
        for (int r = 0; r < height; r += rowsPerChunk) {
            const int count = std::min(rowsPerChunk, height - r);
            convertRows(plane, width, height, r, count, bytesPerPixel, buffer.data());
            if (!file.write(buffer.data(), rowBytes * count)) return report(prompts, errno);
        }
        dataBytes = rowBytes * static_cast<std::size_t>(height);
    }
    const std::vector<unsigned char> zeros(fitsDataPadding(dataBytes), 0);
    if (!file.write(zeros.data(), zeros.size())) return report(prompts, errno);
    if (!file.closeAndRename(target)) return report(prompts, errno);
    return FitsWriteResult::Written;
}

}  // namespace nj::imagefiles
