/*
 * Ranks the images of a FITS series or the frames of a video by how strongly neighbouring pixels
 * differ, and saves the best ones. Both searches make two passes: the first keeps only scores and
 * indices in a SharpnessList, the second reads the winners again from their source and writes
 * them. FITS images are scored by capture::focusValue once loaded, video frames by frameSharpness
 * on the packed bitmap. Winners are written from the last rank to the first, so the top one ends
 * up last in a video copy or stays in the working image. A stop during measuring ends the run with
 * nothing written.
 */
#include "stacking/sharpness.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "capture/imageops.h"
#include "common/textformat.h"
#include "common/vectorversions.h"
#include "imagefiles/batchfiles.h"
#include "imagefiles/fitsloader.h"
#include "sources/avifilewriter.h"
#include "sources/serwriter.h"
#include "stacking/avivideo.h"
#include "stacking/framesum.h"
#include "stacking/newfitsfile.h"
#include "stacking/stackingdialogs.h"

namespace nj::stacking {

namespace {

// One row of a frame as monochrome values (at most 765, so 16 bits hold them).
NJ_AVX2_VERSIONS
void monoRow(const std::uint8_t* __restrict src, int width, int bitCount,
             std::int16_t* __restrict out) {
    // Eight-bit pixels count as stored, without a look at the colour table; otherwise a pixel is
    // the plain sum of its three bytes, so 255, 255, 255 gives 765.
    if (bitCount == 8) {
        for (int x = 0; x < width; ++x) out[x] = src[x];
    } else {
        for (int x = 0; x < width; ++x)
            out[x] = static_cast<std::int16_t>(src[3 * x] + src[3 * x + 1] + src[3 * x + 2]);
    }
}

// Squared differences of a row to its left and upper neighbours from
// column 1 on. Blocks of 1024 pixels add up exactly in 32 bits
// (2 x 765^2 each), which vector units take twice as many of at once.
NJ_AVX2_VERSIONS
std::uint64_t rowDifferences(const std::int16_t* __restrict row,
                             const std::int16_t* __restrict above, int width) {
    std::uint64_t sum = 0;
    // Column 0 has no left neighbour and is left out altogether. A full block adds at most 1024 x
    // 2 x 765^2 = 1,198,540,800, which an unsigned 32-bit part holds; a much longer block could
    // wrap.
    for (int start = 1; start < width; start += 1024) {
        const int end = std::min(width, start + 1024);
        std::uint32_t part = 0;
        for (int x = start; x < end; ++x) {
            const std::int32_t dx = row[x] - row[x - 1];
            const std::int32_t dy = row[x] - above[x];
            part += static_cast<std::uint32_t>(dx * dx + dy * dy);
        }
        sum += part;
    }
    return sum;
}

std::vector<std::string> chooseSeries(CombineContext& context) {
    const bool colour = context.image.colourImages;
    host::FileDialogRequest request;
    request.title = colour ? selectColourSharpestTitle : selectSharpestTitle;
    request.filter = colour ? imagefiles::colourFitsFilter : imagefiles::fitsFilter;
    request.defaultExtension = "fit";
    request.fileMustExist = true;
    request.startDirectory = context.imageDirectory;
    return imagefiles::chooseBatchFiles(request, context.host, colour);
}

void showResult(CombineContext& context) {
    context.image.meta.imageValid = true;
    if (context.forgetDark) context.forgetDark();
    if (context.showImage) context.showImage();
}

}  // namespace

// There is at least one slot even for a count of 0, because keepBest reads the last entry
// unchecked. Index -1 marks a slot no image has taken, and the writing loops skip it.
SharpnessList::SharpnessList(int count, bool leastSharp)
    : entries_(static_cast<std::size_t>(std::max(count, 1)),
               Entry{leastSharp ? leastSharpStart : 0.0, -1}),
      leastSharp_(leastSharp) {}

// The entries stay sorted with the best first, so one comparison with the last entry rejects most
// weak candidates. With 9, 7, 4 in a sharpest-first list, a new 8 replaces the 4 and swaps once
// with the 7, giving 9, 8, 7. Callers offer images in ascending order, so of two equal scores the
// earlier image ranks higher.
void SharpnessList::keepBest(double s, int k) {
    if (!better(s, entries_.back().value)) return;
    entries_.back() = {s, k};
    // Moves up past every entry it beats; an equal one stays ahead.
    for (std::size_t i = entries_.size() - 1;
         i > 0 && better(entries_[i].value, entries_[i - 1].value); --i)
        std::swap(entries_[i], entries_[i - 1]);
}

namespace {

// Full-depth frames: values up to 3 x 65535, whose squares need 64 bits.
double wideSharpness(const sources::PackedBitmap& frame) {
    const int w = frame.header.width;
    const int h = frame.header.height;
    const int bits = frame.header.bitCount;
    const std::size_t stride = frame.stride();
    std::vector<std::int64_t> above(static_cast<std::size_t>(w)), row(static_cast<std::size_t>(w));
    // Plane row 0 is the last row of the bitmap: with a height of 480, y = 0 reads bitmap row 479.
    const auto load = [&](int y, std::vector<std::int64_t>& out) {
        const std::uint8_t* src =
            frame.pixels.data() + static_cast<std::size_t>(h - 1 - y) * stride;
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = src + (bits == 16 ? 2 : 6) * x;
            // Values are two bytes each, low byte first: 0x34, 0x12 reads as 0x1234. A 48-bit
            // pixel adds its three values, matching what monoRow does for 24 bits.
            std::int64_t v = p[0] | p[1] << 8;
            if (bits == 48) v += (p[2] | p[3] << 8) + (p[4] | p[5] << 8);
            out[x] = v;
        }
    };
    load(0, above);
    double sum = 0;
    for (int y = 1; y < h; ++y) {
        load(y, row);
        // One pixel can add 2 x 196605^2, about 7.7e10, which is already beyond 32 bits. Each row
        // is summed in integers and only its total goes into the double.
        std::uint64_t part = 0;
        for (int x = 1; x < w; ++x) {
            const std::int64_t dx = row[x] - row[x - 1], dy = row[x] - above[x];
            part += static_cast<std::uint64_t>(dx * dx + dy * dy);
        }
        sum += static_cast<double>(part);
        // The current row becomes the upper neighbour of the next one without a copy; the other
        // buffer is overwritten by the next load.
        std::swap(row, above);
    }
    return sum;
}

}  // namespace

// Adds the squared differences to the left and upper neighbours over all pixels except row 0 and
// column 0. For a 2 x 2 eight-bit frame with rows 10, 10 and 10, 20 only the last pixel counts:
// 10^2 + 10^2 = 200. The sum is not divided by the number of pixels, so scores compare only
// between frames of one size and format.
double frameSharpness(const sources::PackedBitmap& frame) {
    const int w = frame.header.width;
    const int h = frame.header.height;
    const int bits = frame.header.bitCount;
    const std::size_t stride = frame.stride();
    // The height is tested before it is multiplied with the unsigned stride, so a negative one
    // never reaches the product. A 16-bit or 48-bit frame not flagged fullDepth falls through to
    // the next test and scores 0.
    if (frame.fullDepth && (bits == 16 || bits == 48) && w >= 2 && h >= 2 &&
        frame.pixels.size() >= stride * h)
        return wideSharpness(frame);
    if ((bits != 8 && bits != 24) || w < 2 || h < 2 || frame.pixels.size() < stride * h) return 0;
    std::vector<std::int16_t> above(static_cast<std::size_t>(w)), row(static_cast<std::size_t>(w));
    // Plane row y is bitmap row h - 1 - y.
    monoRow(frame.pixels.data() + (h - 1) * stride, w, bits, above.data());
    double sum = 0;
    for (int y = 1; y < h; ++y) {
        monoRow(frame.pixels.data() + static_cast<std::size_t>(h - 1 - y) * stride, w, bits,
                row.data());
        sum += static_cast<double>(rowDifferences(row.data(), above.data(), w));
        std::swap(row, above);
    }
    return sum;
}

// Puts insert before every dot of the file name and leaves dots in the folder part alone:
// "/a.b/m31.fit" with "(03)" becomes "/a.b/m31(03).fit", and "m31.r.fit" becomes
// "m31(03).r(03).fit". A name without a dot comes back unchanged.
std::string numberedName(const std::string& path, const std::string& insert) {
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::string out = path.substr(0, nameStart);
    for (std::size_t i = nameStart; i < path.size(); ++i) {
        if (path[i] == '.') out += insert;
        out += path[i];
    }
    return out;
}

SharpestOutcome FindSharpestFits(CombineContext& context) {
    SharpestOutcome outcome;
    host::Host& host = context.host;
    imagefiles::WorkingImage& image = context.image;
    if (context.forgetDark) context.forgetDark();
    host.statusLog(fitsScannedLine);
    const std::vector<std::string> paths = chooseSeries(context);
    if (paths.empty()) return outcome;
    host.pushWaitCursor();
    // The destructor takes the wait cursor back on every return below, so an early exit cannot
    // leave it pushed.
    struct CursorScope {
        host::Host& host;
        ~CursorScope() { host.popWaitCursor(); }
    } cursor{host};
    SharpestFramesDialog dialog;
    dialog.showChoices = false;
    // Cancelling the dialog does not end the command; it goes on with ten images. Only the count
    // is used here, since this search always looks for the sharpest.
    if (!host.runDialog(dialog)) dialog.count = 10;
    SharpnessList list(
        std::clamp(dialog.count, SharpestFramesDialog::countMin, SharpestFramesDialog::countMax),
        false);
    const int n = static_cast<int>(paths.size());
    {
        // The surrounding braces end the progress object before the second pass starts writing.
        FrameProgress progress(host, measuringImageTitle, context.stopRequested);
        for (int k = 0; k < n; ++k) {
            if (!progress.step(k + 1, n)) {
                outcome.stopped = true;
                break;
            }
            host.statusLog(scannedPrefix + paths[k]);
            // A file that cannot be loaded, or does not fill all planes, gets no score. The index
            // k still advances, so a stored index remains a position in paths.
            if (!imagefiles::loadFitsImage(image, paths[k], host, host) || !holdsAllPlanes(image))
                continue;
            host.fitWindowToImage(image.imageWidth, image.imageHeight);
            list.keepBest(capture::focusValue(image), k);
            ++outcome.measured;
        }
    }
    // The ranking so far is dropped, as it covers only part of the series.
    if (outcome.stopped) {
        host.statusLog(stoppedLine);
        return outcome;
    }
    // The sharpest last, so that it stays in the image.
    const auto& entries = list.entries();
    for (int j = static_cast<int>(entries.size()) - 1; j >= 0; --j) {
        // Slots stay empty when fewer images were measured than asked for: with a count of 10 and
        // 4 images, at least ranks 4 to 9 are passed over.
        if (entries[j].index < 0) continue;
        const std::string& path = paths[entries[j].index];
        if (!imagefiles::loadFitsImage(image, path, host, host)) continue;
        outcome.imageChanged = true;
        // The number in the name is the rank, counted from 0: the sharpest image, m31.fit, is
        // saved beside its source as m31(00).fit. With tell off, a refusal to replace a file is
        // only logged, so a long series does not raise one message after another.
        if (saveNewFits(image, numberedName(path, common::format("(%02d)", j)),
                        context.framesPerImage, host, false))
            ++outcome.written;
    }
    // Runs once after the loop, so what is shown is the best-ranked image that could be loaded
    // again.
    if (outcome.imageChanged) showResult(context);
    outcome.autoContrastRequest = context.autoContrast;
    return outcome;
}

namespace {

// The kept frames copied as they are into a new AVI file at 2 frames a second.
bool writeSharpestAvi(AviVideo& video, const FrameRange& range, const SharpnessList& list,
                      const sources::PackedBitmap& first, const std::string& path) {
    sources::AviWriteOptions options;
    options.replaceExisting = false;
    sources::AviFilePtr file = sources::CreateAviFile(path, nullptr, options);
    if (!file) return false;
    sources::AviStreamHeader header;
    header.fccHandler = sources::fourCC('M', 'J', 'P', 'G');
    // The frame rate of an AVI stream is rate divided by scale: 1000000 / 500000 = 2.
    header.scale = 500000;
    header.rate = 1000000;
    header.length = static_cast<std::uint32_t>(list.entries().size());
    header.frame = {0, 0, first.header.width, first.header.height};
    sources::BitmapInfoHeader format = first.header;
    // The frames are written as unpacked pixel rows, so the format declares no compression and
    // takes its image size from the row stride.
    format.compression = 0;
    format.sizeImage = static_cast<std::uint32_t>(first.stride() * first.header.height);
    if (sources::CreateStream(*file, header) != sources::AviStatus::ok ||
        sources::SetFormat(*file, format, first.colourTable) != sources::AviStatus::ok) {
        sources::AbandonFile(file);
        return false;
    }
    const auto& entries = list.entries();
    std::int64_t written = 0;
    for (int j = static_cast<int>(entries.size()) - 1; j >= 0; --j) {
        if (entries[j].index < 0) continue;
        const sources::PackedBitmap* frame = video.read(range.firstFrame + entries[j].index);
        // One stream has one format, so a frame that differs from it on the second reading is left
        // out, as is one that cannot be read.
        if (!frame || frame->header.width != format.width ||
            frame->header.height != format.height || frame->header.bitCount != format.bitCount)
            continue;
        // Frames are numbered by what has been written, not by rank, so a skipped one leaves no
        // gap. If rank 2 of ranks 3 to 0 fails to read, the others become frames 0, 1 and 2.
        if (sources::WriteFrame(*file, written, frame->pixels) != sources::AviStatus::ok) {
            sources::AbandonFile(file);
            return false;
        }
        ++written;
    }
    // Closing the file can fail too, and the copy counts as written only when that succeeds.
    return sources::ReleaseFile(file) == sources::AviStatus::ok;
}

// The kept frames of a SER file copied as they are (values, times) into a
// new SER file, the sharpest last.
bool writeSharpestSer(AviVideo& video, const FrameRange& range, const SharpnessList& list,
                      const std::string& path) {
    // The pointer is not tested here: call this only when video.serFile() is not null, as
    // FindSharpestAvi does.
    const sources::SerFile& in = *video.serFile();
    std::unique_ptr<sources::SerWriter> out =
        sources::SerWriter::create(path, sources::layoutOf(in.header()));
    if (!out) return false;
    // The copy stores little-endian whatever the input did.
    sources::SerHeader little = in.header();
    little.valuesLittleEndian = true;
    // Values of up to 8 bits take one byte and have no byte order, so only deeper big-endian input
    // needs converting.
    const bool swap = !in.header().valuesLittleEndian && in.header().pixelDepth > 8;
    std::vector<std::uint8_t> raw(in.frameBytes());
    const auto& entries = list.entries();
    for (int j = static_cast<int>(entries.size()) - 1; j >= 0; --j) {
        if (entries[j].index < 0) continue;
        const std::int64_t n = range.firstFrame + entries[j].index;
        if (!in.readRaw(n, raw.data())) continue;
        // Works in place: each value is read in the input's order before the same two bytes are
        // overwritten, so 0x12, 0x34 becomes 0x34, 0x12.
        if (swap)
            for (std::size_t i = 0; i < raw.size() / 2; ++i)
                sources::putSerValue(little, raw.data(), i,
                                     sources::serValue(in.header(), raw.data(), i));
        // The time is looked up by the source frame number n, so each frame keeps its own time
        // although the copy is ordered by rank. A failed read above skips one frame, but a failed
        // write ends the copy.
        if (out->writeFrame(raw, in.frameTime(n)) != sources::AviStatus::ok) return false;
    }
    return out->finish() == sources::AviStatus::ok;
}

}  // namespace

// Indices in the list count from the start of the chosen range, so range.firstFrame must be added
// whenever a winner is read again. With a range starting at 200, index 5 is frame 205.
SharpestOutcome FindSharpestAvi(CombineContext& context) {
    SharpestOutcome outcome;
    host::Host& host = context.host;
    imagefiles::WorkingImage& image = context.image;
    if (context.forgetDark) context.forgetDark();
    std::optional<std::string> path = chooseVideoFile(host, context.imageDirectory);
    if (!path) return outcome;
    host.statusLog(aviSharpestPrefix + *path);
    AviVideo video(host);
    if (!openForTool(video, *path, host)) return outcome;
    const FrameRange range = ChooseFrameRange(video.length(), host);
    SharpestFramesDialog dialog;
    // A cancelled dialog is replaced by a fresh one, so nothing half entered is used and the run
    // continues with the defaults.
    if (!host.runDialog(dialog)) dialog = SharpestFramesDialog{};
    const int count =
        std::clamp(dialog.count, SharpestFramesDialog::countMin, SharpestFramesDialog::countMax);
    SharpnessList list(count, dialog.leastSharp);
    // Indices are ints in the list, so the number of frames is capped to fit.
    const int n = static_cast<int>(std::min<std::int64_t>(range.frameCount, INT32_MAX));

    host.pushWaitCursor();
    struct CursorScope {
        host::Host& host;
        ~CursorScope() { host.popWaitCursor(); }
    } cursor{host};
    // The format of the first measured frame, for the AVI copy.
    sources::PackedBitmap first;
    // Set by the first readable frame in either branch below. That frame fixes the size and bit
    // count the later ones must match.
    bool sized = false;
    // Measured on every processor when there are frames enough; ranked in
    // frame order either way.
    std::optional<FrameMeasureResult> measured;
    // More than one worker forces the parallel path and exactly one forces the loop below; 0 lets
    // the number of frames decide.
    if (context.workers > 1 || (context.workers == 0 && n >= framesWorthWorkers)) {
        FrameProgress progress(host, measuringFrameTitle, context.stopRequested);
        host.setCombiningInProgress(true);
        measured = measureFramesOnWorkers(
            *path, range.firstFrame, n, frameSharpness,
            [&progress](int k, int total) { return progress.step(k, total); }, context.workers);
        host.setCombiningInProgress(false);
        // When the workers could not open the file, the empty result sends the run to the loop
        // below, which uses the video already open here.
        if (!measured->opened) measured.reset();
    }
    if (measured) {
        outcome.stopped = measured->stopped;
        // Going through the results by frame number, not in order of completion, gives the same
        // reference format and the same order among equal scores as the loop on one thread.
        for (int i = 0; i < n; ++i) {
            const FrameMeasure& m = measured->frames[i];
            if (m.state == FrameMeasure::notReached) continue;
            if (m.state == FrameMeasure::unreadable) {
                // The workers were given the path and not this video object, so what they found
                // unreadable is passed on to it here.
                video.markUnreadable(range.firstFrame + i);
                continue;
            }
            if (!sized) {
                image.imageWidth = m.header.width;
                image.imageHeight = m.header.height;
                for (int c = 0; c < image.channelCount(); ++c)
                    imagefiles::reallocate(image.plane(c), image.pixelCount());
                host.fitWindowToImage(image.imageWidth, image.imageHeight);
                first.header = m.header;
                first.colourTable = measured->firstColourTable;
                sized = true;
            } else if (m.header.width != first.header.width ||
                       m.header.height != first.header.height ||
                       m.header.bitCount != first.header.bitCount) {
                // Scores of another format would not compare: a grey step of 10 adds 30^2 = 900 in
                // a 24-bit frame but 10^2 = 100 in an 8-bit one.
                continue;
            }
            list.keepBest(m.sharpness, i);
            ++outcome.measured;
        }
    } else {
        FrameProgress progress(host, measuringFrameTitle, context.stopRequested);
        for (int i = 0; i < n; ++i) {
            // The progress counts from 1 while i counts from 0, so the last frame is reported as n
            // of n.
            if (!progress.step(i + 1, n)) {
                outcome.stopped = true;
                break;
            }
            const sources::PackedBitmap* frame = video.read(range.firstFrame + i);
            if (!frame) continue;
            if (!sized) {
                image.imageWidth = frame->header.width;
                image.imageHeight = frame->header.height;
                for (int c = 0; c < image.channelCount(); ++c)
                    imagefiles::reallocate(image.plane(c), image.pixelCount());
                host.fitWindowToImage(image.imageWidth, image.imageHeight);
                first.header = frame->header;
                first.colourTable = frame->colourTable;
                sized = true;
            } else if (frame->header.width != first.header.width ||
                       frame->header.height != first.header.height ||
                       frame->header.bitCount != first.header.bitCount) {
                continue;
            }
            list.keepBest(frameSharpness(*frame), i);
            ++outcome.measured;
        }
    }
    // Logged for a stopped run as well, where it tells how many of the n frames were measured.
    host.statusLog(common::format(framesUsedLine, outcome.measured, n));
    if (outcome.stopped) {
        host.statusLog(stoppedLine);
        return outcome;
    }
    // Without one readable frame there is no format and nothing ranked, so no save dialog appears.
    if (!sized) return outcome;

    if (dialog.toAvi) {
        // A SER file keeps its depth and frame times in a SER copy.
        const bool ser = video.serFile() != nullptr;
        host::FileDialogRequest request;
        request.title = common::format(ser ? saveSharpestSerTitle : saveSharpestAviTitle, count);
        request.filter = ser ? serFilter : aviFilter;
        request.defaultExtension = ser ? "ser" : "avi";
        request.startDirectory = context.imageDirectory;
        const std::optional<std::string> out = host.saveFileDialog(request);
        if (!out) return outcome;
        // Tested before either writer starts, so that an existing file gets its own message
        // instead of the general one for a failed write.
        const bool exists = !existingOutput(*out, false).empty();
        const bool written = !exists && (ser ? writeSharpestSer(video, range, list, *out)
                                             : writeSharpestAvi(video, range, list, first, *out));
        host.statusLog((written ? sharpestWrittenPrefix : sharpestNotWrittenPrefix) + *out);
        if (exists)
            host.message(common::format(fileExistsText, out->c_str()));
        else if (!written)
            host.message(sharpestNotWrittenPrefix + *out);
        // Here outcome.written remains 0, because it counts FITS files only.
        return outcome;
    }
    host::FileDialogRequest request;
    request.title = common::format(saveSharpestFitsTitle, count);
    request.filter = imagefiles::fitsFilter;
    request.defaultExtension = "fit";
    request.startDirectory = context.imageDirectory;
    const std::optional<std::string> out = host.saveFileDialog(request);
    if (!out) return outcome;
    const auto& entries = list.entries();
    bool refusalShown = false;
    for (int j = static_cast<int>(entries.size()) - 1; j >= 0; --j) {
        if (entries[j].index < 0) continue;
        const std::int64_t index = range.firstFrame + entries[j].index;
        if (!video.decode(index, image)) continue;
        // The frame's own time must be in the metadata before the image is handed to saveNewFits.
        video.stampTime(index, image.meta);
        outcome.imageChanged = true;
        // Both the rank and the frame number in the video go into the name: the top frame, number
        // 205, saved as moon.fit becomes moon(00_205).fit.
        const std::string name =
            numberedName(*out, common::format("(%02d_%lld)", j, static_cast<long long>(index)));
        // The first refusal is shown; the others are logged.
        if (saveNewFits(image, name, context.framesPerImage, host, !refusalShown))
            ++outcome.written;
        else
            refusalShown = true;
    }
    if (outcome.imageChanged) showResult(context);
    outcome.autoContrastRequest = context.autoContrast;
    return outcome;
}

}  // namespace nj::stacking
