#include "imagefiles/fitspixels.h"

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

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

template <int Bitpix, Scaling S>
std::int32_t converted(std::int64_t v, const Conversion& c) {
    if constexpr (S == Scaling::none) {
        return static_cast<std::int32_t>(v);
    } else if constexpr (S == Scaling::integerZero) {
        return lowBits<Bitpix>(v + c.zero);
    } else {
        return lowBits<Bitpix>(truncated(static_cast<double>(v) * c.bscale + c.bzero));
    }
}

// The row's file bytes sit at the start of its plane row. A value never
// grows into bytes not yet read when going from the last to the first.
template <int Bitpix, Scaling S>
void convertRowInPlace(std::int32_t* row, int width, const Conversion& c) {
    if constexpr (Bitpix == 32 && S == Scaling::none) {
        auto* words = reinterpret_cast<std::uint32_t*>(row);
        for (int x = 0; x < width; ++x) words[x] = __builtin_bswap32(words[x]);
    } else {
        const auto* bytes = reinterpret_cast<const unsigned char*>(row);
        for (int x = width - 1; x >= 0; --x)
            row[x] = converted<Bitpix, S>(fileValue<Bitpix>(bytes + x * (Bitpix / 8)), c);
    }
}

template <int Bitpix>
void convertRows(std::int32_t* plane, int width, int height, const Conversion& c) {
    const auto rowAt = [&](int y) { return plane + static_cast<std::size_t>(y) * width; };
    switch (c.scaling) {
        case Scaling::none:
            for (int y = 0; y < height; ++y)
                convertRowInPlace<Bitpix, Scaling::none>(rowAt(y), width, c);
            break;
        case Scaling::integerZero:
            for (int y = 0; y < height; ++y)
                convertRowInPlace<Bitpix, Scaling::integerZero>(rowAt(y), width, c);
            break;
        case Scaling::general:
            for (int y = 0; y < height; ++y)
                convertRowInPlace<Bitpix, Scaling::general>(rowAt(y), width, c);
            break;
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

// File row r goes to the start of image row height - 1 - r, many rows per call.
bool readRowsBottomUp(int fd, const FitsDataLayout& layout, std::int32_t* plane) {
    constexpr int rowsPerCall = 1024;  // IOV_MAX on Linux
    const std::size_t rowBytes = static_cast<std::size_t>(layout.width) * (layout.bitpix / 8);
    const auto rowStart = [&](int r) {
        return reinterpret_cast<unsigned char*>(
            plane + static_cast<std::size_t>(layout.height - 1 - r) * layout.width);
    };
    iovec parts[rowsPerCall];
    for (int r = 0; r < layout.height;) {
        const int count = std::min(rowsPerCall, layout.height - r);
        for (int i = 0; i < count; ++i) parts[i] = {rowStart(r + i), rowBytes};
        const off_t at = layout.offset + static_cast<off_t>(r) * static_cast<off_t>(rowBytes);
        const ssize_t got = ::preadv(fd, parts, count, at);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        int done = static_cast<int>(static_cast<std::size_t>(got) / rowBytes);
        // After a short read the row it stopped in is finished on its own.
        if (done < count) {
            const std::size_t part = static_cast<std::size_t>(got) % rowBytes;
            if (!preadAll(fd, rowStart(r + done) + part, rowBytes - part,
                          at + static_cast<off_t>(done * rowBytes + part))) {
                return false;
            }
            ++done;
        }
        r += done;
    }
    return true;
}

}  // namespace

bool readFitsData(int fd, const FitsDataLayout& layout, std::int32_t* plane) {
    if (layout.width <= 0 || layout.height <= 0) return true;
    if (!readRowsBottomUp(fd, layout, plane)) return false;
    const Conversion c = conversionOf(layout);
    if (layout.bitpix == 32)
        convertRows<32>(plane, layout.width, layout.height, c);
    else if (layout.bitpix == 16)
        convertRows<16>(plane, layout.width, layout.height, c);
    else
        convertRows<8>(plane, layout.width, layout.height, c);
    return true;
}

}  // namespace nj::imagefiles
