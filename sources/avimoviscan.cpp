#include "sources/avimoviscan.h"

#include <cstdio>
#include <memory>

#include "sources/avifile.h"

namespace nj::sources {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Lists inside a movie list ("rec ") nest only this deep in any real file.
constexpr int maxListDepth = 4;

bool readU32s(std::FILE* f, std::uint64_t offset, std::uint32_t* values, int count) {
    if (fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
    unsigned char bytes[12];
    if (std::fread(bytes, 4, static_cast<std::size_t>(count), f) != static_cast<std::size_t>(count))
        return false;
    for (int i = 0; i < count; ++i)
        values[i] = static_cast<std::uint32_t>(bytes[4 * i]) |
                    static_cast<std::uint32_t>(bytes[4 * i + 1]) << 8 |
                    static_cast<std::uint32_t>(bytes[4 * i + 2]) << 16 |
                    static_cast<std::uint32_t>(bytes[4 * i + 3]) << 24;
    return true;
}

// The end of a chunk whose size field says `size`: a size of 0 or one
// beyond the enclosing end (a writer that never finished) runs to that end.
std::uint64_t chunkEnd(std::uint64_t dataStart, std::uint32_t size, std::uint64_t outerEnd) {
    const std::uint64_t end = dataStart + size;
    return size == 0 || end > outerEnd ? outerEnd : end;
}

struct Scanner {
    std::FILE* file;
    std::uint32_t plainId;       // "00db"
    std::uint32_t compressedId;  // "00dc"
    std::int64_t frames = 0;

    // Chunks from `begin` to `end`, all inside one movie list.
    void movieList(std::uint64_t begin, std::uint64_t end, int depth) {
        std::uint64_t at = begin;
        std::uint32_t head[3];
        while (at + 8 <= end && readU32s(file, at, head, 2)) {
            const std::uint64_t dataEnd = at + 8 + head[1];
            if (head[0] == fourCC('L', 'I', 'S', 'T')) {
                if (depth < maxListDepth && readU32s(file, at + 8, head + 2, 1))
                    movieList(at + 12, chunkEnd(at + 8, head[1], end), depth + 1);
            } else if (dataEnd > end) {
                return;  // cut off by the end of the file
            } else if (head[0] == plainId || head[0] == compressedId) {
                ++frames;
            }
            at = dataEnd + (head[1] & 1);
        }
    }

    // The chunks of one RIFF part; true when it held a movie list.
    bool part(std::uint64_t begin, std::uint64_t end) {
        bool found = false;
        std::uint64_t at = begin;
        std::uint32_t head[3];
        while (at + 12 <= end && readU32s(file, at, head, 3)) {
            if (head[0] == fourCC('L', 'I', 'S', 'T') && head[2] == fourCC('m', 'o', 'v', 'i')) {
                movieList(at + 12, chunkEnd(at + 8, head[1], end), 1);
                found = true;
            }
            at += 8 + static_cast<std::uint64_t>(head[1]) + (head[1] & 1);
            if (head[1] == 0) break;  // an unfinished list runs to the end of the part
        }
        return found;
    }
};

}  // namespace

std::optional<std::int64_t> countMoviChunks(const std::string& path, int streamNumber) {
    if (streamNumber < 0 || streamNumber > 99) return std::nullopt;
    File file(std::fopen(path.c_str(), "rb"));
    if (!file || fseeko(file.get(), 0, SEEK_END) != 0) return std::nullopt;
    const off_t size = ftello(file.get());
    if (size < 12) return std::nullopt;
    const auto fileEnd = static_cast<std::uint64_t>(size);

    const char tens = static_cast<char>('0' + streamNumber / 10);
    const char ones = static_cast<char>('0' + streamNumber % 10);
    Scanner scanner{file.get(), fourCC(tens, ones, 'd', 'b'), fourCC(tens, ones, 'd', 'c')};
    std::uint64_t at = 0;
    std::uint32_t head[3];
    bool first = true;
    while (at + 12 <= fileEnd && readU32s(file.get(), at, head, 3)) {
        const bool avi = head[2] == fourCC('A', 'V', 'I', ' ');
        if (head[0] != fourCC('R', 'I', 'F', 'F') ||
            (first ? !avi : head[2] != fourCC('A', 'V', 'I', 'X')))
            break;
        const std::uint64_t end = chunkEnd(at + 8, head[1], fileEnd);
        scanner.part(at + 12, end);
        first = false;
        at = end + (end & 1);
    }
    if (first) return std::nullopt;
    return scanner.frames;
}

}  // namespace nj::sources
