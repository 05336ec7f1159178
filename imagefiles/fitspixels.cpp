#include "imagefiles/fitspixels.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "common/vectorversions.h"

namespace nj::imagefiles {

namespace {

// How file values become the stored sums: as they are; through an integral
// BZERO, computed in integers (the usual unsigned 16- and 32-bit files);
// or through BSCALE and BZERO in floating point.
enum class Scaling { none, integerZero, general };

// Truncates toward zero into 64 bits without undefined conversions.
std::int64_t truncated(double x) {
    if (!(x == x)) return 0;
    if (x >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    if (x <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(x);
}

struct Conversion {
    Scaling scaling = Scaling::none;
    std::int64_t zero = 0;
    double bscale = 1;
    double bzero = 0;
};

Conversion conversionOf(const FitsDataLayout& layout) {
    Conversion c;
    c.bscale = layout.bscale;
    c.bzero = layout.bzero;
    if (layout.bscale == 1 && layout.bzero == 0) {
        c.scaling = Scaling::none;
    } else if (layout.bscale == 1 && std::trunc(layout.bzero) == layout.bzero &&
               std::fabs(layout.bzero) <= 1e15) {
        // Exactly what the floating-point form gives, since value + BZERO
        // stays far inside the 53 bits a double holds exactly.
        c.scaling = Scaling::integerZero;
        c.zero = static_cast<std::int64_t>(layout.bzero);
    } else {
        c.scaling = Scaling::general;
    }
    return c;
}

template <int Bitpix>
std::int64_t fileValue(const unsigned char* p) {
    if constexpr (Bitpix == 32) {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return static_cast<std::int32_t>(__builtin_bswap32(v));
    } else if constexpr (Bitpix == 16) {
        return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
    } else {
        return p[0];
    }
}

// Results outside the 32-bit range keep their low bits, as 16- and 8-bit
// data keep their low 16 and 8 bits.
template <int Bitpix>
std::int32_t lowBits(std::int64_t x) {
    if constexpr (Bitpix == 16) return static_cast<std::int32_t>(x & 0xFFFF);
    if constexpr (Bitpix == 8) return static_cast<std::int32_t>(x & 0xFF);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(x));
}

// The integral cases (no scaling, or an integral BZERO) keep only the low
// 8, 16 or 32 bits of value + BZERO, and those depend only on the low bits
// of BZERO: the rows are converted in 32-bit lanes, byte swap and widening
// in one vector loop.
NJ_WIDE_VERSIONS
void convertRow16(const unsigned char* __restrict from, std::int32_t* __restrict to, int n,
                  std::uint32_t zero) {
    for (int x = 0; x < n; ++x) {
        std::uint16_t v;
        std::memcpy(&v, from + 2 * x, 2);
        to[x] = static_cast<std::int32_t>((__builtin_bswap16(v) + zero) & 0xFFFFu);
    }
}

NJ_WIDE_VERSIONS
void convertRow32(const unsigned char* __restrict from, std::int32_t* __restrict to, int n,
                  std::uint32_t zero) {
    for (int x = 0; x < n; ++x) {
        std::uint32_t v;
        std::memcpy(&v, from + 4 * x, 4);
        to[x] = static_cast<std::int32_t>(__builtin_bswap32(v) + zero);
    }
}

NJ_WIDE_VERSIONS
void convertRow8(const unsigned char* __restrict from, std::int32_t* __restrict to, int n,
                 std::uint32_t zero) {
    for (int x = 0; x < n; ++x) to[x] = static_cast<std::int32_t>((from[x] + zero) & 0xFFu);
}

// BSCALE or a fractional BZERO: each value through floating point.
template <int Bitpix>
void convertRowScaled(const unsigned char* from, std::int32_t* to, int n, const Conversion& c) {
    for (int x = 0; x < n; ++x)
        to[x] = lowBits<Bitpix>(truncated(
            static_cast<double>(fileValue<Bitpix>(from + x * (Bitpix / 8))) * c.bscale + c.bzero));
}

void convertRow(const FitsDataLayout& layout, const Conversion& c, const unsigned char* from,
                std::int32_t* to) {
    const int n = layout.width;
    const std::uint32_t zero = static_cast<std::uint32_t>(c.zero);
    if (c.scaling == Scaling::general) {
        if (layout.bitpix == 32)
            convertRowScaled<32>(from, to, n, c);
        else if (layout.bitpix == 16)
            convertRowScaled<16>(from, to, n, c);
        else
            convertRowScaled<8>(from, to, n, c);
    } else if (layout.bitpix == 32) {
        convertRow32(from, to, n, zero);
    } else if (layout.bitpix == 16) {
        convertRow16(from, to, n, zero);
    } else {
        convertRow8(from, to, n, zero);
    }
}

bool preadAll(int fd, unsigned char* to, std::size_t n, off_t at) {
    while (n > 0) {
        const ssize_t got = ::pread(fd, to, n, at);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        to += got;
        at += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace

bool readFitsRows(int fd, const FitsDataLayout& layout, int firstRow, int rows, std::int32_t* to) {
    if (layout.width <= 0 || rows <= 0) return true;
    const std::size_t rowBytes = static_cast<std::size_t>(layout.width) * (layout.bitpix / 8);
    // The file bytes go through a buffer small enough to stay in the cache
    // between the read and the conversion.
    const int chunkRows =
        static_cast<int>(std::max<std::size_t>(1, std::size_t{64 * 1024} / rowBytes));
    const std::unique_ptr<unsigned char[]> buffer(
        new (std::nothrow) unsigned char[rowBytes * std::min(chunkRows, rows)]);
    if (!buffer) return false;
    const Conversion c = conversionOf(layout);
    for (int done = 0; done < rows;) {
        const int count = std::min(chunkRows, rows - done);
        // Image rows y .. y + count - 1 are file rows height - y - count ..
        // height - 1 - y, the last image row first.
        const int y = firstRow + done;
        const off_t at = layout.offset + static_cast<off_t>(layout.height - y - count) *
                                             static_cast<off_t>(rowBytes);
        if (!preadAll(fd, buffer.get(), rowBytes * count, at)) return false;
        for (int j = 0; j < count; ++j) {
            const int imageRow = count - 1 - j;
            convertRow(layout, c, buffer.get() + j * rowBytes,
                       to + static_cast<std::size_t>(done + imageRow) * layout.width);
        }
        done += count;
    }
    return true;
}

bool readFitsData(int fd, const FitsDataLayout& layout, std::int32_t* plane) {
    if (layout.height <= 0) return true;
    return readFitsRows(fd, layout, 0, layout.height, plane);
}

}  // namespace nj::imagefiles
