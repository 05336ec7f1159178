/*
 * Reads and writes uncompressed bitmap files for one form in memory, a DibFrame whose rows lie
 * bottom first and without padding. readDibFile goes from the fixed headers through masks and
 * colour table to the pixels, and compares the sizes with the file before relying on them.
 * writeDibFile checks the frame, builds the headers, pads the rows where needed and hands both
 * blocks to writeScratchFile, which overwrites the target in place. Top-down files are turned over
 * on reading, so writing knows just one row order.
 */
#include "imagefiles/dibframe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <new>

namespace nj::imagefiles {

namespace {

constexpr std::size_t fileHeaderSize = 14;
constexpr std::size_t infoHeaderSize = 40;
constexpr std::size_t maskBytes = 12;
constexpr std::size_t colourTableBytes = 256 * 4;
// Far beyond any camera frame; keeps the size arithmetic well inside 64 bits.
constexpr std::int32_t maxDimension = 65535;

constexpr std::uint32_t compressionRgb = 0;
constexpr std::uint32_t compressionBitFields = 3;

struct BitFields {
    std::uint32_t red, green, blue;
};
constexpr BitFields fields565{0xF800, 0x07E0, 0x001F};
constexpr BitFields fields555{0x7C00, 0x03E0, 0x001F};
constexpr BitFields fields888{0x00FF0000, 0x0000FF00, 0x000000FF};

// Put together byte by byte, so neither the alignment of p nor the byte order of the machine
// matters.
std::uint16_t get16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t get32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
void put16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

bool sameFields(const BitFields& a, const BitFields& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

bool supportedBitCount(int bits) {
    return bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

std::size_t paddedRowBytes(std::size_t rowBytes) {
    // Rounds up to a multiple of 4: 15 becomes 16, and 16 stays 16.
    return (rowBytes + 3) & ~std::size_t{3};
}

DibReadResult fail(DibReadStatus status) {
    DibReadResult result;
    result.status = status;
    return result;
}

bool readAt(std::ifstream& in, std::uint64_t offset, std::uint8_t* to, std::size_t n) {
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(reinterpret_cast<char*>(to), static_cast<std::streamsize>(n));
    // A short read also leaves the stream in a failed state, so callers give up on false instead
    // of reading on.
    return static_cast<std::size_t>(in.gcount()) == n;
}

// The pixel decoding knows 5-6-5 bit fields for 16 bits and the byte layout
// for 32 bits; other masks would decode into wrong colours, so such files
// are refused, and 5-5-5 masks are the plain 16-bit layout.
bool acceptBitFields(DibFrame& frame, const BitFields& fields) {
    if (frame.bitsPerPixel == 16) {
        if (sameFields(fields, fields565)) return true;
        if (sameFields(fields, fields555)) {
            // buildHeaders writes 5-6-5 masks for every 16-bit frame marked as bit fields, so a
            // 5-5-5 frame has to be relabelled here or its colours would change when it is
            // written.
            frame.compression = compressionRgb;
            return true;
        }
        return false;
    }
    return sameFields(fields, fields888);
}

}  // namespace

DibReadResult readDibFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(DibReadStatus::missing);
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    if (end < 0) return fail(DibReadStatus::missing);
    const auto fileSize = static_cast<std::uint64_t>(end);

    std::uint8_t header[fileHeaderSize + infoHeaderSize]{};
    // At most 54 bytes; a shorter file is still read so that its first two bytes can be judged.
    const std::size_t got =
        static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, sizeof header));
    if (!readAt(in, 0, header, got)) return fail(DibReadStatus::truncated);
    // Comes before the length check: a short file of another kind is unsupported, while an empty
    // one or one cut off after BM is truncated.
    if (got >= 2 && (header[0] != 'B' || header[1] != 'M')) {
        return fail(DibReadStatus::unsupported);
    }
    if (got < sizeof header) return fail(DibReadStatus::truncated);

    const std::uint32_t offBits = get32(header + 10);
    const std::uint32_t infoSize = get32(header + 14);
    const auto width = static_cast<std::int32_t>(get32(header + 18));
    const auto rawHeight = static_cast<std::int32_t>(get32(header + 22));
    const int bits = get16(header + 28);

    DibFrame frame;
    frame.bitsPerPixel = bits;
    frame.compression = get32(header + 30);
    frame.coloursUsed = get32(header + 46);

    if (infoSize < infoHeaderSize || !supportedBitCount(bits)) {
        return fail(DibReadStatus::unsupported);
    }
    // Negative heights mark top-down files; they are accepted and flipped.
    if (width <= 0 || width > maxDimension || rawHeight == 0 || rawHeight > maxDimension ||
        rawHeight < -maxDimension) {
        return fail(DibReadStatus::unsupported);
    }
    const bool topDown = rawHeight < 0;
    frame.width = width;
    // The range check has ruled out the smallest 32-bit number, whose negation would overflow.
    frame.height = topDown ? -rawHeight : rawHeight;

    // Kept apart from frame.compression, which acceptBitFields may change although the masks still
    // take up room in the file.
    const bool bitFields = frame.compression == compressionBitFields;
    if (frame.compression != compressionRgb && !(bitFields && (bits == 16 || bits == 32))) {
        return fail(DibReadStatus::unsupported);
    }
    // The masks follow a 40-byte header and lie inside the larger ones at the
    // same place.
    std::uint64_t headersEnd = fileHeaderSize + std::uint64_t{infoSize};
    if (bitFields) {
        std::uint8_t masks[maskBytes];
        if (fileSize < fileHeaderSize + infoHeaderSize + maskBytes ||
            !readAt(in, fileHeaderSize + infoHeaderSize, masks, maskBytes)) {
            return fail(DibReadStatus::truncated);
        }
        if (!acceptBitFields(frame, {get32(masks), get32(masks + 4), get32(masks + 8)})) {
            return fail(DibReadStatus::unsupported);
        }
        // With a 40-byte header the masks occupy bytes 54 to 65 and the headers end at 66; a
        // 56-byte header already contains them and ends at 70.
        if (infoSize == infoHeaderSize) headersEnd += maskBytes;
    }

    // Any other colour count leaves colourTable empty, and a table in the file is then passed over
    // by way of offBits.
    if (bits == 8 && frame.coloursUsed == 256) {
        std::uint8_t table[colourTableBytes];
        const std::uint64_t tableAt = fileHeaderSize + std::uint64_t{infoSize};
        if (tableAt + colourTableBytes > fileSize ||
            !readAt(in, tableAt, table, colourTableBytes)) {
            return fail(DibReadStatus::truncated);
        }
        frame.colourTable.resize(256);
        for (std::size_t i = 0; i < 256; ++i) {
            std::memcpy(frame.colourTable[i].data(), table + 4 * i, 4);
        }
        headersEnd = tableAt + colourTableBytes;
    }
    // Pixels may start later than the headers end, but not inside them: an 8-bit file with a
    // 40-byte header and 256 colours needs at least 54 + 1024 = 1078.
    if (offBits < headersEnd) return fail(DibReadStatus::unsupported);

    // Check the file holds every row before allocating anything for them; the
    // padding of the last row may be missing.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * (bits / 8);
    const std::size_t fileRowBytes = paddedRowBytes(rowBytes);
    const auto rows = static_cast<std::size_t>(frame.height);
    // Five 24-bit pixels make 15 bytes, padded to 16. Three such rows from offset 54 need 54 + 32
    // + 15 = 101 bytes.
    if (std::uint64_t{offBits} + fileRowBytes * (rows - 1) + rowBytes > fileSize) {
        return fail(DibReadStatus::truncated);
    }
    try {
        frame.pixels.resize(rowBytes * rows);
    } catch (const std::bad_alloc&) {
        // A frame too large for memory is reported as a status, like a format that cannot be read.
        return fail(DibReadStatus::unsupported);
    }

    in.seekg(offBits);
    // File and frame have the same layout here, so one read does; otherwise rows are fetched
    // singly, which skips the padding.
    if (fileRowBytes == rowBytes && !topDown) {
        in.read(reinterpret_cast<char*>(frame.pixels.data()),
                static_cast<std::streamsize>(frame.pixels.size()));
        if (static_cast<std::size_t>(in.gcount()) != frame.pixels.size()) {
            return fail(DibReadStatus::truncated);
        }
    } else {
        for (std::size_t r = 0; r < rows; ++r) {
            // In a top-down file of three rows, file row 0 goes to frame row 2.
            const std::size_t to = topDown ? rows - 1 - r : r;
            if (!readAt(in, offBits + fileRowBytes * r, frame.pixels.data() + to * rowBytes,
                        rowBytes)) {
                return fail(DibReadStatus::truncated);
            }
        }
    }

    DibReadResult result;
    result.status = DibReadStatus::ok;
    result.frame = std::move(frame);
    return result;
}

namespace {

std::vector<std::uint8_t> buildHeaders(const DibFrame& frame, std::size_t imageBytes) {
    const bool bitFields = frame.compression == compressionBitFields &&
                           (frame.bitsPerPixel == 16 || frame.bitsPerPixel == 32);
    // An 8-bit frame without colours still gets a grey table, so other
    // readers, which expect a table with every 8-bit file, show it right.
    const bool table = frame.bitsPerPixel == 8;
    const std::size_t headers = fileHeaderSize + infoHeaderSize + (bitFields ? maskBytes : 0) +
                                (table ? colourTableBytes : 0);

    // Zero filling covers the fields not set below: the reserved words, the resolutions and the
    // count of important colours.
    std::vector<std::uint8_t> out(headers, 0);
    std::uint8_t* p = out.data();
    p[0] = 'B';
    p[1] = 'M';
    // Cannot wrap: writeDibFile leaves 2048 bytes of room, and the headers take at most 1078, as
    // masks and table never occur together.
    put32(p + 2, static_cast<std::uint32_t>(headers + imageBytes));
    put32(p + 10, static_cast<std::uint32_t>(headers));
    put32(p + 14, infoHeaderSize);
    put32(p + 18, static_cast<std::uint32_t>(frame.width));
    put32(p + 22, static_cast<std::uint32_t>(frame.height));
    put16(p + 26, 1);
    put16(p + 28, static_cast<std::uint32_t>(frame.bitsPerPixel));
    put32(p + 30, bitFields ? compressionBitFields : frame.compression);
    put32(p + 34, static_cast<std::uint32_t>(imageBytes));
    // Passed on unchanged, so an 8-bit frame with a count of 0 is read back without a colour
    // table, even though a grey one was written.
    put32(p + 46, frame.coloursUsed);

    std::uint8_t* q = p + fileHeaderSize + infoHeaderSize;
    if (bitFields) {
        const BitFields& f = frame.bitsPerPixel == 16 ? fields565 : fields888;
        put32(q, f.red);
        put32(q + 4, f.green);
        put32(q + 8, f.blue);
        q += maskBytes;
    }
    if (table) {
        const bool ownTable = frame.coloursUsed == 256;
        for (std::size_t i = 0; i < 256; ++i, q += 4) {
            if (ownTable && i < frame.colourTable.size()) {
                std::memcpy(q, frame.colourTable[i].data(), 4);
            } else if (!ownTable) {
                q[0] = q[1] = q[2] = static_cast<std::uint8_t>(i);
            }
        }
    }
    return out;
}

// The scratch file is rewritten for every frame. It is written over in
// place, in one call: a rename over it, or a truncation to nothing, would
// make the file system force every frame to disk. A symbolic link or
// anything but a plain file in its place is refused, not written through.
bool writeScratchFile(const std::string& path, iovec (&parts)[2]) {
    // O_NONBLOCK keeps the open from hanging on a pipe nobody reads, and O_CLOEXEC keeps the
    // descriptor from programs started meanwhile.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    struct stat info {};
    // Checked on the open descriptor, so the answer concerns the very file that gets written. The
    // old size in info is needed again after the loop.
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    const std::size_t total = parts[0].iov_len + parts[1].iov_len;
    std::size_t done = 0;
    int first = 0;
    while (ok && done < total) {
        // The offset equals the bytes already written, and parts + first leaves out buffers that
        // are finished.
        const ssize_t n = ::pwritev(fd, parts + first, 2 - first, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        // A result of 0 counts as failure too, since repeating the call could loop for ever.
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
        // After a short write, go on from where it stopped.
        for (std::size_t left = static_cast<std::size_t>(n); left > 0 && first < 2;) {
            // With 54 header bytes and 60 written, the first step uses up the headers and the
            // second moves 6 bytes into the pixels.
            const std::size_t step = std::min(left, parts[first].iov_len);
            parts[first].iov_base = static_cast<std::uint8_t*>(parts[first].iov_base) + step;
            parts[first].iov_len -= step;
            left -= step;
            if (parts[first].iov_len == 0) ++first;
        }
        while (first < 2 && parts[first].iov_len == 0) ++first;
    }
    // A larger earlier frame must not leave its tail behind.
    if (ok && static_cast<std::size_t>(info.st_size) > total)
        ok = ::ftruncate(fd, static_cast<off_t>(total)) == 0;
    // close stands first so that the descriptor is released even when ok is false; its own failure
    // counts as well.
    return ::close(fd) == 0 && ok;
}

}  // namespace

bool writeDibFile(const std::string& path, const DibFrame& frame) {
    if (frame.width <= 0 || frame.height <= 0 || frame.width > maxDimension ||
        frame.height > maxDimension || !supportedBitCount(frame.bitsPerPixel)) {
        return false;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(frame.width) * (frame.bitsPerPixel / 8);
    const auto rows = static_cast<std::size_t>(frame.height);
    // The copying below relies on this size; a frame whose rows carry padding is refused.
    if (frame.pixels.size() != rowBytes * rows) return false;
    const std::size_t fileRowBytes = paddedRowBytes(rowBytes);
    const std::size_t imageBytes = fileRowBytes * rows;
    if (imageBytes > 0xFFFFFFFFu - 2048) return false;

    const std::vector<std::uint8_t> headers = buildHeaders(frame, imageBytes);
    // Rows of the file are padded to 4 bytes; unpadded rows go out as they are.
    std::vector<std::uint8_t> padded;
    const std::uint8_t* pixels = frame.pixels.data();
    if (fileRowBytes != rowBytes) {
        padded.assign(imageBytes, 0);
        for (std::size_t r = 0; r < rows; ++r)
            std::memcpy(padded.data() + r * fileRowBytes, pixels + r * rowBytes, rowBytes);
        pixels = padded.data();
    }
    // iovec has no const form, and pwritev only reads the buffers. writeScratchFile advances these
    // pointers and lengths, so parts serves for one call only.
    iovec parts[2] = {{const_cast<std::uint8_t*>(headers.data()), headers.size()},
                      {const_cast<std::uint8_t*>(pixels), imageBytes}};
    return writeScratchFile(path, parts);
}

}  // namespace nj::imagefiles
