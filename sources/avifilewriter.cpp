/*
 * Builds an AVI file as a run of RIFF parts and gives it its real name only at the end. The calls
 * come in order: createStream, setFormat, writeFrame for each frame, finish. The first frame
 * writes a provisional header; frames are then appended at end_, and when a part would pass its
 * limit, closePart indexes it and openNextPart starts another. Sizes are unknown while a part is
 * open, so they are patched in later, and finish rewrites the header with the final counts. A
 * write error stays in failed_, which refuses further frames and prevents the commit.
 */
#include "sources/avifilewriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "common/atomicfile.h"
#include "sources/avifileriff.h"

namespace nj::sources {

namespace {

// Room kept in a part for its chunk headers besides the frame data.
constexpr std::uint64_t partOverhead = 64 * 1024;

// RIFF numbers are little-endian, so the low byte goes first whatever the host's byte order:
// 0x00010203 becomes 03 02 01 00.
void putU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

class AviFile {
  public:
    AviFile(std::unique_ptr<common::AtomicFile> out, const AviWriteOptions& options)
        : out_(std::move(out)), fp_(out_->stream()), options_(options) {}
    // A file dropped without ReleaseFile is still completed and committed here, unless failed_ is
    // set.
    ~AviFile() { finish(); }
    AviFile(const AviFile&) = delete;
    AviFile& operator=(const AviFile&) = delete;

    AviStatus createStream(const AviStreamHeader& header);
    AviStatus setFormat(const BitmapInfoHeader& format, std::span<const RgbQuad> table);
    AviStatus writeFrame(std::int64_t index, std::span<const std::uint8_t> bytes, bool keyFrame);
    AviStatus finish();
    // Setting failed_ first makes finish skip the indices, the headers and the commit. An earlier
    // error is kept as the reason.
    void abandon() {
        if (failed_ == AviStatus::ok) failed_ = AviStatus::writeFailed;
        finish();
    }
    std::int64_t frames() const { return totalFrames_; }
    // Allowed even after frames are written, because finish writes the header again from stream_.
    AviStatus setFrameRate(std::uint32_t rate, std::uint32_t scale) {
        if (!haveStream_ || rate == 0 || scale == 0) return AviStatus::badHeader;
        stream_.rate = rate;
        stream_.scale = scale;
        return AviStatus::ok;
    }

  private:
    bool writeAt(std::uint64_t offset, const std::vector<std::uint8_t>& bytes);
    bool append(const void* data, std::size_t size);
    bool patchU32(std::uint64_t offset, std::uint32_t value);
    std::vector<std::uint8_t> header() const;
    bool beginFile();
    bool closePart();
    bool openNextPart();
    AviStatus fail(AviStatus status) {
        failed_ = status;
        return status;
    }

    // Written under a temporary name until it is finished.
    std::unique_ptr<common::AtomicFile> out_;
    // Must stay declared after out_: members are initialised in declaration order, and the
    // constructor takes the stream from out_.
    std::FILE* fp_;  // out_'s stream
    AviWriteOptions options_;
    bool haveStream_ = false;
    bool haveFormat_ = false;
    AviStreamHeader stream_;
    BitmapInfoHeader format_;
    std::vector<RgbQuad> table_;
    AviStatus failed_ = AviStatus::ok;
    bool finished_ = false;

    bool begun_ = false;
    // Also the stream's position between calls; append relies on that and does not seek.
    std::uint64_t end_ = 0;        // where the next chunk goes
    std::uint64_t partStart_ = 0;  // "RIFF" of the current part
    std::uint64_t moviTag_ = 0;    // "movi" of the current part
    bool firstPart_ = true;
    std::vector<riff::ChunkEntry> entries_;  // of the current part
    std::vector<riff::SuperIndexEntry> superIndex_;
    std::uint32_t firstPartRiffSize_ = 0;
    std::uint32_t firstPartMoviSize_ = 0;
    std::uint64_t firstMoviTag_ = 0;
    std::uint32_t framesInFirstPart_ = 0;
    std::uint32_t totalFrames_ = 0;
    std::uint32_t largestChunk_ = 0;
};

// Overwrites bytes already in the file, then seeks back to end_ so that the next append continues
// there. end_ itself does not change.
bool AviFile::writeAt(std::uint64_t offset, const std::vector<std::uint8_t>& bytes) {
    if (fseeko(fp_, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
    if (std::fwrite(bytes.data(), 1, bytes.size(), fp_) != bytes.size()) return false;
    return fseeko(fp_, static_cast<off_t>(end_), SEEK_SET) == 0;
}

// end_ moves only after a full write. After a failure it no longer matches the stream's position,
// so callers must give the file up.
bool AviFile::append(const void* data, std::size_t size) {
    if (size && std::fwrite(data, 1, size, fp_) != size) return false;
    end_ += size;
    return true;
}

bool AviFile::patchU32(std::uint64_t offset, std::uint32_t value) {
    std::vector<std::uint8_t> bytes;
    putU32(bytes, value);
    return writeAt(offset, bytes);
}

std::vector<std::uint8_t> AviFile::header() const {
    riff::HeaderValues values;
    values.stream = stream_;
    values.format = format_;
    values.colourTable = table_;
    // While the first part is open, all frames so far are in it; once closePart has run, the count
    // it saved is used.
    values.framesInFirstPart = firstPart_ ? totalFrames_ : framesInFirstPart_;
    values.totalFrames = totalFrames_;
    values.largestChunk = largestChunk_;
    values.superIndex = superIndex_;
    return riff::fileHeader(values);
}

bool AviFile::beginFile() {
    const std::vector<std::uint8_t> bytes = header();
    if (!append(bytes.data(), bytes.size())) return false;
    partStart_ = 0;
    // The header ends with the "movi" tag, so the tag starts 4 bytes before the end.
    moviTag_ = end_ - 4;
    firstMoviTag_ = moviTag_;
    begun_ = true;
    return true;
}

// Ends the current part: its standard index, the legacy index in the
// first part, and the sizes of the movie list and of the RIFF chunk.
bool AviFile::closePart() {
    const std::uint32_t chunkId = riff::frameChunkId(format_);
    if (!entries_.empty()) {
        const std::vector<std::uint8_t> ix = riff::standardIndex(chunkId, partStart_, entries_);
        // end_ is read before the append, so it is the offset at which the standard index will
        // start.
        superIndex_.push_back({end_, static_cast<std::uint32_t>(ix.size()),
                               static_cast<std::uint32_t>(entries_.size())});
        if (!append(ix.data(), ix.size())) return false;
    }
    // The movie list's size counts from its "movi" tag and includes the standard index. It is
    // taken before the legacy index is appended, which lies outside the list but inside the RIFF
    // chunk.
    const auto moviSize = static_cast<std::uint32_t>(end_ - moviTag_);
    if (!patchU32(moviTag_ - 4, moviSize)) return false;
    if (firstPart_) {
        const std::vector<std::uint8_t> idx1 = riff::legacyIndex(chunkId, moviTag_, entries_);
        if (!append(idx1.data(), idx1.size())) return false;
        firstPartMoviSize_ = moviSize;
        framesInFirstPart_ = totalFrames_;
    }
    // A RIFF size leaves out the 8 bytes of the tag and the size field itself: a part from 1000 to
    // 5000 gets 3992.
    const auto riffSize = static_cast<std::uint32_t>(end_ - partStart_ - 8);
    if (firstPart_) firstPartRiffSize_ = riffSize;
    if (!patchU32(partStart_ + 4, riffSize)) return false;
    entries_.clear();
    firstPart_ = false;
    return true;
}

bool AviFile::openNextPart() {
    std::vector<std::uint8_t> bytes;
    putU32(bytes, fourCC('R', 'I', 'F', 'F'));
    // This zero and the one below hold the place of the RIFF and list sizes until closePart knows
    // them.
    putU32(bytes, 0);
    putU32(bytes, fourCC('A', 'V', 'I', 'X'));
    putU32(bytes, fourCC('L', 'I', 'S', 'T'));
    putU32(bytes, 0);
    putU32(bytes, fourCC('m', 'o', 'v', 'i'));
    partStart_ = end_;
    // Five 4-byte fields come before "movi", hence 20. Both positions must be taken before append
    // moves end_.
    moviTag_ = end_ + 20;
    return append(bytes.data(), bytes.size());
}

AviStatus AviFile::createStream(const AviStreamHeader& header) {
    if (failed_ != AviStatus::ok) return failed_;
    if (haveStream_ || header.fccType != streamTypeVideo || header.scale == 0 || header.rate == 0)
        return AviStatus::badHeader;
    stream_ = header;
    haveStream_ = true;
    return AviStatus::ok;
}

AviStatus AviFile::setFormat(const BitmapInfoHeader& format, std::span<const RgbQuad> table) {
    if (failed_ != AviStatus::ok) return failed_;
    const bool knownDepth = format.bitCount == 1 || format.bitCount == 4 || format.bitCount == 8 ||
                            format.bitCount == 16 || format.bitCount == 24 || format.bitCount == 32;
    // Refused once the header is written, since finish writes it again over the same bytes and a
    // different colour table could change its length. A negative height passes; only 0 is refused.
    if (!haveStream_ || begun_ || format.width <= 0 || format.height == 0 || !knownDepth ||
        table.size() > 256)
        return AviStatus::badHeader;
    format_ = format;
    table_.assign(table.begin(), table.end());
    haveFormat_ = true;
    return AviStatus::ok;
}

AviStatus AviFile::writeFrame(std::int64_t index, std::span<const std::uint8_t> bytes,
                              bool keyFrame) {
    if (failed_ != AviStatus::ok) return failed_;
    if (!haveFormat_) return AviStatus::badHeader;
    // The refusals from here to the size check leave failed_ alone, so the file stays usable and
    // can still be finished.
    if (index != totalFrames_) return AviStatus::frameOutOfOrder;
    if (totalFrames_ == UINT32_MAX) return AviStatus::fileTooLarge;
    // Chunks are padded to an even length: a 5-byte frame takes 8 + 5 + 1 = 14 bytes.
    const std::uint64_t chunk = 8 + bytes.size() + (bytes.size() % 2);
    if (chunk + partOverhead > options_.partLimitBytes) return AviStatus::frameTooLarge;
    if (!begun_ && !beginFile()) return fail(AviStatus::writeFailed);

    // The part is measured as if this frame were in it and its indices, which grow with each
    // entry, were already written.
    const std::size_t n = entries_.size() + 1;
    const std::uint64_t projected = end_ + chunk - partStart_ + riff::standardIndexSize(n) +
                                    (firstPart_ ? riff::legacyIndexSize(n) : 0);
    // A part without frames is not closed, so the frame goes in even if it exceeds the projection.
    // closePart uses one super index entry and the new part will need another: with room for 4, a
    // part can follow when 2 are used, but not when 3 are.
    if (projected > options_.partLimitBytes && !entries_.empty()) {
        // Every part needs its entry in the index of indices.
        if (superIndex_.size() + 1 >= riff::superIndexEntries) return fail(AviStatus::fileTooLarge);
        if (!closePart() || !openNextPart()) return fail(AviStatus::writeFailed);
    }

    std::vector<std::uint8_t> head;
    putU32(head, riff::frameChunkId(format_));
    // The size field gives the frame's own length, without the pad byte.
    putU32(head, static_cast<std::uint32_t>(bytes.size()));
    // Index entries keep the offset of the chunk's header, not of its data.
    const std::uint64_t offset = end_;
    const std::uint8_t pad = 0;
    if (!append(head.data(), head.size()) || !append(bytes.data(), bytes.size()) ||
        (bytes.size() % 2 && !append(&pad, 1)))
        return fail(AviStatus::writeFailed);
    entries_.push_back({offset, static_cast<std::uint32_t>(bytes.size()), keyFrame});
    largestChunk_ = std::max(largestChunk_, static_cast<std::uint32_t>(bytes.size()));
    ++totalFrames_;
    return AviStatus::ok;
}

AviStatus AviFile::finish() {
    // The destructor comes here again after ReleaseFile; out_ is gone by then, so only the stored
    // status is returned.
    if (finished_) return failed_;
    finished_ = true;
    AviStatus status = failed_;
    // The order matters. closePart completes the super index and the counts that header() reads.
    // header() is given no part sizes, so writing it at 0 covers those patched into the first
    // part, and both are patched again from the saved values. Without frames, beginFile runs here
    // first.
    if (status == AviStatus::ok) {
        if (!haveFormat_) {
            status = AviStatus::badHeader;
        } else if ((!begun_ && !beginFile()) || !closePart() || !writeAt(0, header()) ||
                   !patchU32(4, firstPartRiffSize_) ||
                   !patchU32(firstMoviTag_ - 4, firstPartMoviSize_)) {
            status = AviStatus::writeFailed;
        }
    }
    if (status == AviStatus::ok && !out_->commit())
        status = out_->error() == EEXIST ? AviStatus::fileExists : AviStatus::writeFailed;
    // A failed recording leaves whatever had the name before untouched.
    out_.reset();
    fp_ = nullptr;
    failed_ = status;
    return status;
}

// ------------------------------------------------------------- public ---

void AviFileDeleter::operator()(AviFile* file) const {
    // The public header only declares AviFile, so the delete must stand where the class is
    // complete.
    delete file;
}

AviFilePtr CreateAviFile(const std::string& path, AviStatus* status,
                         const AviWriteOptions& options) {
    auto fail = [status](AviStatus s) {
        if (status) *status = s;
        return AviFilePtr();
    };
    // lstat does not follow links, so even a dangling symbolic link counts as an existing file.
    // commit can still report EEXIST if the name is taken later.
    struct stat existing {};
    if (!options.replaceExisting && ::lstat(path.c_str(), &existing) == 0)
        return fail(AviStatus::fileExists);
    auto out = std::make_unique<common::AtomicFile>(
        path, common::AtomicFileOptions{.replaceExisting = options.replaceExisting, .tag = ".avi"});
    if (!out->isOpen() || !out->stream()) return fail(AviStatus::cannotCreate);
    if (status) *status = AviStatus::ok;
    return AviFilePtr(new AviFile(std::move(out), options));
}

AviStatus CreateStream(AviFile& file, const AviStreamHeader& header) {
    return file.createStream(header);
}

AviStatus SetFormat(AviFile& file, const BitmapInfoHeader& format,
                    std::span<const RgbQuad> colourTable) {
    return file.setFormat(format, colourTable);
}

AviStatus WriteFrame(AviFile& file, std::int64_t index, std::span<const std::uint8_t> bytes,
                     bool keyFrame) {
    return file.writeFrame(index, bytes, keyFrame);
}

std::int64_t FramesWritten(const AviFile& file) {
    return file.frames();
}

AviStatus SetFrameRate(AviFile& file, std::uint32_t rate, std::uint32_t scale) {
    return file.setFrameRate(rate, scale);
}

void AbandonFile(AviFilePtr& file) {
    if (!file) return;
    file->abandon();
    file.reset();
}

AviStatus ReleaseFile(AviFilePtr& file) {
    if (!file) return AviStatus::ok;
    // The status must be fetched before reset, as the destructor discards it.
    const AviStatus status = file->finish();
    file.reset();
    return status;
}

}  // namespace nj::sources
