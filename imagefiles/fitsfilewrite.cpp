#include "imagefiles/fitsfilewrite.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "common/atomicfile.h"
#include "common/vectorversions.h"
#include "imagefiles/fitscard.h"

namespace nj::imagefiles {

namespace {

// Rows are converted into a buffer of about this size (small enough to stay
// in the cache until it is copied out) and written in one call.
constexpr std::size_t chunkBytes = 256 * 1024;

NJ_WIDE_VERSIONS
void bigEndianRow32(const std::int32_t* __restrict row, int width, unsigned char* __restrict out) {
    for (int x = 0; x < width; ++x) {
        const std::uint32_t v = __builtin_bswap32(static_cast<std::uint32_t>(row[x]));
        std::memcpy(out + 4 * x, &v, 4);
    }
}

NJ_WIDE_VERSIONS
void bigEndianRow16(const std::int32_t* __restrict row, int width, unsigned char* __restrict out) {
    for (int x = 0; x < width; ++x) {
        const std::uint16_t v = __builtin_bswap16(static_cast<std::uint16_t>(row[x]));
        std::memcpy(out + 2 * x, &v, 2);
    }
}

// Converts file rows [first, first + count) into big-endian bytes.
void convertRows(const std::int32_t* plane, int width, int height, int first, int count,
                 int bytesPerPixel, unsigned char* out) {
    const std::size_t rowBytes = static_cast<std::size_t>(width) * bytesPerPixel;
    for (int r = first; r < first + count; ++r, out += rowBytes) {
        const std::int32_t* row =
            plane + static_cast<std::size_t>(height - 1 - r) * static_cast<std::size_t>(width);
        if (bytesPerPixel == 4) {
            bigEndianRow32(row, width, out);
        } else {
            bigEndianRow16(row, width, out);
        }
    }
}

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
    if (width < 0 || height < 0 || (bytesPerPixel != 2 && bytesPerPixel != 4) ||
        (plane == nullptr && width > 0 && height > 0)) {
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

    if (!file.write(header.data(), header.size())) return report(file.error());

    const std::size_t rowBytes = static_cast<std::size_t>(width) * bytesPerPixel;
    std::size_t dataBytes = 0;
    if (rowBytes > 0 && height > 0) {
        const int rowsPerChunk =
            static_cast<int>(std::clamp<std::size_t>(chunkBytes / rowBytes, 1, height));
        std::vector<unsigned char> buffer(rowBytes * rowsPerChunk);
        for (int r = 0; r < height; r += rowsPerChunk) {
            const int count = std::min(rowsPerChunk, height - r);
            convertRows(plane, width, height, r, count, bytesPerPixel, buffer.data());
            if (!file.write(buffer.data(), rowBytes * count)) return report(file.error());
        }
        dataBytes = rowBytes * static_cast<std::size_t>(height);
    }
    const std::vector<unsigned char> zeros(fitsDataPadding(dataBytes), 0);
    if (!file.write(zeros.data(), zeros.size())) return report(file.error());
    if (!file.commit()) return report(file.error());
    return FitsWriteResult::Written;
}

}  // namespace nj::imagefiles
