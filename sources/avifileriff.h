#pragma once
// The RIFF chunks of an uncompressed AVI file with OpenDML indices, built
// as bytes. Pure functions; the writer places them in the file.
#include <cstdint>
#include <span>
#include <vector>

#include "sources/avifile.h"

namespace nj::sources::riff {

// Entries of the index of indices kept free in the stream header: each
// RIFF part of up to 1 GiB takes one, so a file may reach 256 GiB.
inline constexpr std::uint32_t superIndexEntries = 256;

inline constexpr std::uint32_t keyFrameFlag = 0x10;  // in the legacy index

// One chunk of the movie data as the indices see it.
struct ChunkEntry {
    std::uint64_t offset = 0;  // file offset of the chunk's 8-byte header
    std::uint32_t size = 0;    // bytes of data, without header and pad byte
    bool keyFrame = true;
};

// One standard index of one RIFF part, listed in the index of indices.
struct SuperIndexEntry {
    std::uint64_t offset = 0;    // file offset of the "ix00" chunk header
    std::uint32_t size = 0;      // the whole chunk, header included
    std::uint32_t duration = 0;  // frames it indexes
};

struct HeaderValues {
    AviStreamHeader stream;
    BitmapInfoHeader format;
    std::span<const RgbQuad> colourTable;
    std::uint32_t framesInFirstPart = 0;
    std::uint32_t totalFrames = 0;
    std::uint32_t largestChunk = 0;
    std::span<const SuperIndexEntry> superIndex;
};

// The frame chunk's id: "00db" for uncompressed frames, "00dc" otherwise.
std::uint32_t frameChunkId(const BitmapInfoHeader& format);

// RIFF "AVI " header, LIST "hdrl" with the main header, the stream list
// (strh, strf, indx, strn) and the OpenDML list; then LIST "movi" opened
// with its size left 0. The length depends only on the format, the colour
// table and the stream name, so it can be written again in place.
std::vector<std::uint8_t> fileHeader(const HeaderValues& values);

// The "ix00" standard index of one RIFF part; offsets relative to baseOffset.
std::vector<std::uint8_t> standardIndex(std::uint32_t chunkId, std::uint64_t baseOffset,
                                        std::span<const ChunkEntry> entries);
std::size_t standardIndexSize(std::size_t entryCount);

// The legacy "idx1" of the first part; offsets relative to the "movi" tag.
std::vector<std::uint8_t> legacyIndex(std::uint32_t chunkId, std::uint64_t moviTagOffset,
                                      std::span<const ChunkEntry> entries);
std::size_t legacyIndexSize(std::size_t entryCount);

}  // namespace nj::sources::riff
