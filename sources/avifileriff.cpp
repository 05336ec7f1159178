/*
 * Serialises the headers and indices of an AVI file into byte vectors, low byte first, without
 * touching a file. Each builder wraps its vector in a Bytes, which opens a chunk with a zero size,
 * takes the fields in file order and fills in the size on close. Lists nest, so an inner chunk is
 * closed before its sibling is opened and before its parent is closed. The RIFF and movie list
 * sizes stay zero in the file header, because the data they cover does not exist yet.
 */
#include "sources/avifileriff.h"

#include <algorithm>

namespace nj::sources::riff {

namespace {

constexpr std::uint32_t avifHasIndex = 0x10;
constexpr std::uint32_t avifIsInterleaved = 0x100;
constexpr std::uint8_t indexOfIndexes = 0;
constexpr std::uint8_t indexOfChunks = 1;
constexpr std::uint32_t dmlhSize = 248;
// Top bit of the size field in a standard index entry, set for frames that are not key frames. It
// leaves 31 bits for the size itself.
constexpr std::uint32_t notKeyFrameBit = 0x80000000u;

class Bytes {
  public:
    explicit Bytes(std::vector<std::uint8_t>& out) : out_(out) {}
    void u8(std::uint8_t v) { out_.push_back(v); }
    void u16(std::uint16_t v) {
        u8(static_cast<std::uint8_t>(v));
        u8(static_cast<std::uint8_t>(v >> 8));
    }
    void u32(std::uint32_t v) {
        u16(static_cast<std::uint16_t>(v));
        u16(static_cast<std::uint16_t>(v >> 16));
    }
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void u64(std::uint64_t v) {
        u32(static_cast<std::uint32_t>(v));
        u32(static_cast<std::uint32_t>(v >> 32));
    }
    void zeros(std::size_t n) { out_.insert(out_.end(), n, 0); }
    std::size_t size() const { return out_.size(); }

    // Opens a chunk ("LIST" with its list type, or a plain one); close() fills in its size.
    std::size_t open(std::uint32_t id, std::uint32_t listType = 0) {
        u32(id);
        // The returned position is that of the size field, not of the chunk's start; close()
        // relies on this.
        const std::size_t at = size();
        u32(0);
        if (listType) u32(listType);
        return at;
    }
    // Must run before anything that belongs after the chunk is appended, as the size is measured
    // to the current end. It counts everything behind the size field, including a list type: an
    // "avih" at offset 0 ends at 64, so with sizeAt 4 it gets 64 - 4 - 4 = 56.
    void close(std::size_t sizeAt) {
        if (size() % 2) u8(0);
        const std::uint32_t n = static_cast<std::uint32_t>(size() - sizeAt - 4);
        for (int i = 0; i < 4; ++i) out_[sizeAt + i] = static_cast<std::uint8_t>(n >> (8 * i));
    }

  private:
    std::vector<std::uint8_t>& out_;
};

// The header stores the frame rectangle in 16 bits. Clamping turns 40000 into 32767, where a plain
// cast would wrap to a negative number.
std::int16_t clampShort(std::int32_t v) {
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(v, INT16_MIN, INT16_MAX));
}

void mainHeader(Bytes& b, const HeaderValues& v) {
    const std::size_t at = b.open(fourCC('a', 'v', 'i', 'h'));
    const AviStreamHeader& s = v.stream;
    // Half the rate is added to round to the nearest microsecond: rate 30000 and scale 1001 give
    // 33367, not 33366. A zero rate yields 0 instead of a division by zero.
    const std::uint64_t usPerFrame =
        s.rate ? (std::uint64_t{1000000} * s.scale + s.rate / 2) / s.rate : 0;
    // An upper bound, as if each frame were as large as the largest one: 1000 bytes at 25 / 1 give
    // 25000. The 64-bit product cannot overflow from two 32-bit factors.
    const std::uint64_t bytesPerSecond =
        s.scale ? std::uint64_t{v.largestChunk} * s.rate / s.scale : 0;
    b.u32(static_cast<std::uint32_t>(std::min<std::uint64_t>(usPerFrame, UINT32_MAX)));
    b.u32(static_cast<std::uint32_t>(std::min<std::uint64_t>(bytesPerSecond, UINT32_MAX)));
    b.u32(0);  // padding granularity
    b.u32(avifHasIndex | avifIsInterleaved);
    b.u32(v.framesInFirstPart);
    b.u32(0);  // initial frames
    b.u32(1);  // streams
    b.u32(v.largestChunk);
    b.i32(v.format.width);
    // The main header takes the height without its sign; the sign that marks top-down rows
    // survives only in the "strf" chunk.
    b.i32(v.format.height < 0 ? -v.format.height : v.format.height);
    b.zeros(16);
    b.close(at);
}

void streamHeader(Bytes& b, const HeaderValues& v) {
    const AviStreamHeader& s = v.stream;
    const std::size_t at = b.open(fourCC('s', 't', 'r', 'h'));
    b.u32(s.fccType);
    b.u32(s.fccHandler);
    b.u32(s.flags);
    b.u16(s.priority);
    b.u16(s.language);
    b.u32(s.initialFrames);
    b.u32(s.scale);
    b.u32(s.rate);
    b.u32(s.start);
    // The length comes from the count of frames written, not from the caller's stream header, so
    // it is right only once the header is rewritten at the end.
    b.u32(v.totalFrames);
    // A reader may allocate this much per chunk, so it never falls below the largest chunk,
    // whatever the caller suggested.
    b.u32(std::max(s.suggestedBufferSize, v.largestChunk));
    b.i32(s.quality);
    b.u32(s.sampleSize);
    b.u16(static_cast<std::uint16_t>(clampShort(s.frame.left)));
    b.u16(static_cast<std::uint16_t>(clampShort(s.frame.top)));
    b.u16(static_cast<std::uint16_t>(clampShort(s.frame.right)));
    b.u16(static_cast<std::uint16_t>(clampShort(s.frame.bottom)));
    b.close(at);
}

void streamFormat(Bytes& b, const HeaderValues& v) {
    const BitmapInfoHeader& f = v.format;
    const std::size_t at = b.open(fourCC('s', 't', 'r', 'f'));
    b.u32(BitmapInfoHeader::size);
    b.i32(f.width);
    b.i32(f.height);
    b.u16(f.planes);
    b.u16(f.bitCount);
    b.u32(f.compression);
    b.u32(f.sizeImage);
    b.i32(f.xPelsPerMeter);
    b.i32(f.yPelsPerMeter);
    b.u32(f.clrUsed);
    b.u32(f.clrImportant);
    for (const RgbQuad& q : v.colourTable)
        for (std::uint8_t c : q) b.u8(c);
    b.close(at);
}

void superIndex(Bytes& b, const HeaderValues& v) {
    const std::size_t at = b.open(fourCC('i', 'n', 'd', 'x'));
    b.u16(4);  // longs per entry
    b.u8(0);   // sub type
    b.u8(indexOfIndexes);
    b.u32(static_cast<std::uint32_t>(v.superIndex.size()));
    b.u32(frameChunkId(v.format));
    b.zeros(12);
    // All 256 slots are written, the unused ones as zeros, so the chunk holds 24 + 256 * 16 = 4120
    // bytes however many parts exist. Writing only the used ones would change the header's length
    // and overwrite frames when it is written again.
    for (std::uint32_t i = 0; i < superIndexEntries; ++i) {
        if (i < v.superIndex.size()) {
            b.u64(v.superIndex[i].offset);
            b.u32(v.superIndex[i].size);
            b.u32(v.superIndex[i].duration);
        } else {
            b.zeros(16);
        }
    }
    b.close(at);
}

}  // namespace

std::uint32_t frameChunkId(const BitmapInfoHeader& format) {
    return format.compression == 0 ? fourCC('0', '0', 'd', 'b') : fourCC('0', '0', 'd', 'c');
}

std::vector<std::uint8_t> fileHeader(const HeaderValues& values) {
    std::vector<std::uint8_t> out;
    Bytes b(out);
    b.open(fourCC('R', 'I', 'F', 'F'), fourCC('A', 'V', 'I', ' '));  // size set by the writer
    const std::size_t hdrl = b.open(fourCC('L', 'I', 'S', 'T'), fourCC('h', 'd', 'r', 'l'));
    mainHeader(b, values);
    const std::size_t strl = b.open(fourCC('L', 'I', 'S', 'T'), fourCC('s', 't', 'r', 'l'));
    streamHeader(b, values);
    streamFormat(b, values);
    superIndex(b, values);
    if (!values.stream.name.empty()) {
        const std::size_t strn = b.open(fourCC('s', 't', 'r', 'n'));
        // At most 63 characters and the terminating zero, 64 bytes in all.
        for (char c : values.stream.name.substr(0, 63)) b.u8(static_cast<std::uint8_t>(c));
        b.u8(0);
        b.close(strn);
    }
    b.close(strl);
    const std::size_t odml = b.open(fourCC('L', 'I', 'S', 'T'), fourCC('o', 'd', 'm', 'l'));
    const std::size_t dmlh = b.open(fourCC('d', 'm', 'l', 'h'));
    b.u32(values.totalFrames);
    b.zeros(dmlhSize - 4);
    b.close(dmlh);
    b.close(odml);
    b.close(hdrl);
    // Comes last so that the result ends with the "movi" tag itself; the writer finds the tag four
    // bytes before the end.
    b.open(fourCC('L', 'I', 'S', 'T'), fourCC('m', 'o', 'v', 'i'));  // size set by the writer
    return out;
}

// Chunk header, fixed fields and 8 bytes per entry: 100 entries take 832 bytes. Keep it in step
// with standardIndex(), since the writer plans the part's size with it before the index is built.
std::size_t standardIndexSize(std::size_t entryCount) {
    return 8 + 24 + 8 * entryCount;
}

// Entries hold 32-bit distances, so baseOffset must not lie after the first chunk and the part
// must stay below 4 GiB. With a base of 1000000, a chunk at 1005000 is stored as 5008.
std::vector<std::uint8_t> standardIndex(std::uint32_t chunkId, std::uint64_t baseOffset,
                                        std::span<const ChunkEntry> entries) {
    std::vector<std::uint8_t> out;
    out.reserve(standardIndexSize(entries.size()));
    Bytes b(out);
    const std::size_t at = b.open(fourCC('i', 'x', '0', '0'));
    b.u16(2);  // longs per entry
    b.u8(0);
    b.u8(indexOfChunks);
    b.u32(static_cast<std::uint32_t>(entries.size()));
    b.u32(chunkId);
    b.u64(baseOffset);
    b.u32(0);
    for (const ChunkEntry& e : entries) {
        // Offsets point at the chunk's data, past its 8-byte header.
        b.u32(static_cast<std::uint32_t>(e.offset + 8 - baseOffset));
        // A 1000-byte frame is stored as 0x3E8 when it is a key frame and as 0x800003E8 otherwise.
        b.u32(e.size | (e.keyFrame ? 0 : notKeyFrameBit));
    }
    b.close(at);
    return out;
}

std::size_t legacyIndexSize(std::size_t entryCount) {
    return 8 + 16 * entryCount;
}

// Unlike the standard index, this one points at the chunk's header and flags key frames in a field
// of their own. A chunk directly behind the "movi" tag gets offset 4.
std::vector<std::uint8_t> legacyIndex(std::uint32_t chunkId, std::uint64_t moviTagOffset,
                                      std::span<const ChunkEntry> entries) {
    std::vector<std::uint8_t> out;
    out.reserve(legacyIndexSize(entries.size()));
    Bytes b(out);
    const std::size_t at = b.open(fourCC('i', 'd', 'x', '1'));
    for (const ChunkEntry& e : entries) {
        b.u32(chunkId);
        b.u32(e.keyFrame ? keyFrameFlag : 0);
        b.u32(static_cast<std::uint32_t>(e.offset - moviTagOffset));
        b.u32(e.size);
    }
    b.close(at);
    return out;
}

}  // namespace nj::sources::riff
