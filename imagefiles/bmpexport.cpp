/*
 * Turns the working image into a Windows bitmap in one pass: headers first, then row after row,
 * each value mapped to a byte through the display levels. saveAsBmpCommand asks for the path and
 * calls writeBmp, which checks the planes, opens the output, corrects the levels and only then
 * maps pixels. The levels are the caller's own variables, so a correction made here stays with the
 * caller. The target changes only at the final commit, after the last row has been written.
 */
#include "imagefiles/bmpexport.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "common/atomicfile.h"
#include "common/textformat.h"

namespace nj::imagefiles {

namespace {

constexpr std::uint32_t fileHeaderSize = 14;
constexpr std::uint32_t infoHeaderSize = 40;
constexpr std::uint32_t colourTableSize = 256 * 4;

void put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xff));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xff));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    // Low half first gives the little-endian order the format needs: 1078 becomes the bytes 54, 4,
    // 0, 0.
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}

// File header, information header and (monochrome) the grey colour table.
std::vector<std::uint8_t> bmpHeaders(std::uint32_t width, std::uint32_t height, bool colour) {
    const std::uint32_t dataOffset =
        fileHeaderSize + infoHeaderSize + (colour ? 0 : colourTableSize);
    // No row padding is counted, so width has to make each row a multiple of 4 bytes; writeBmp
    // sees to that.
    const std::uint32_t imageSize = width * height * (colour ? 3 : 1);
    std::vector<std::uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    put32(out, imageSize + dataOffset);
    put16(out, 0);
    put16(out, 0);
    put32(out, dataOffset);
    put32(out, infoHeaderSize);
    put32(out, width);
    // A positive height tells readers that the bottom row comes first.
    put32(out, height);
    put16(out, 1);
    put16(out, colour ? 24 : 8);
    put32(out, 0);  // no compression
    put32(out, imageSize);
    put32(out, 0);  // resolutions
    put32(out, 0);
    put32(out, colour ? 0 : 256);  // colours used
    put32(out, 0);                 // colours important
    if (!colour) {
        for (std::uint32_t i = 0; i < 256; ++i) {
            const auto grey = static_cast<std::uint8_t>(i);
            // Entry i is grey level i, so a pixel byte shows as its own value; the fourth byte is
            // reserved.
            out.insert(out.end(), {grey, grey, grey, 0});
        }
    }
    return out;
}

bool writeAll(std::FILE* file, const std::uint8_t* data, std::size_t n) {
    return n == 0 || std::fwrite(data, 1, n, file) == n;
}

}  // namespace

void resetInvertedLevels(int& blackLevel, int& whiteLevel) {
    // Equal levels are reset too, since levelByte would divide by zero.
    if (blackLevel >= whiteLevel) {
        blackLevel = 0;
        whiteLevel = 255;
    }
}

std::uint8_t levelByte(std::int32_t value, int blackLevel, int whiteLevel) {
    if (value <= blackLevel) return 0;
    // With levels 100 and 300 the value 200 gives 100 * 256 / 200 = 128, 299 gives 254, and 300
    // gives 256, which the next line limits to 255.
    const std::int64_t out =
        (std::int64_t{value} - blackLevel) * 256 / (std::int64_t{whiteLevel} - blackLevel);
    return out >= 256 ? 255 : static_cast<std::uint8_t>(out);
}

bool exportableImage(const imagefiles::WorkingImage& image) {
    if (image.imageWidth <= 0 || image.imageHeight <= 0) return false;
    for (int c = 0; c < image.channelCount(); ++c)
        if (image.plane(c).size() < image.pixelCount()) return false;
    return true;
}

bool writeBmp(const imagefiles::WorkingImage& image, const std::string& path, int& blackLevel,
              int& whiteLevel, host::Host& host) {
    // Has to come first: the row loops index the planes without further checks.
    if (!exportableImage(image)) return false;
    common::AtomicFile out(path);
    if (!out.stream()) {
        host.message(common::format(exportOpenFailedText, path.c_str()));
        return false;
    }
    // No return lies between this push and the pop below, so the cursor is restored on failure
    // too.
    host.pushWaitCursor();
    resetInvertedLevels(blackLevel, whiteLevel);
    const bool colour = image.colourImages;
    // An image 1023 pixels wide is written 1020 wide, without its three rightmost columns. Rows of
    // 1020 or 3060 bytes then need no padding.
    const auto width = static_cast<std::size_t>(image.imageWidth / 4 * 4);
    const auto height = static_cast<std::size_t>(image.imageHeight);
    const std::vector<std::uint8_t> headers =
        bmpHeaders(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), colour);
    bool ok = writeAll(out.stream(), headers.data(), headers.size());

    std::vector<std::uint8_t> row(width * (colour ? 3 : 1));
    const std::int32_t* red = image.planeRed.data();
    const std::int32_t* green = colour ? image.planeGreen.data() : nullptr;
    const std::int32_t* blue = colour ? image.planeBlue.data() : nullptr;
    // Source rows keep the full image width, even where fewer pixels are written.
    const auto stride = static_cast<std::size_t>(image.imageWidth);
    for (std::size_t r = 0; r < height && ok; ++r) {
        const std::size_t start = (height - 1 - r) * stride;  // bottom row first
        if (colour) {
            for (std::size_t x = 0; x < width; ++x) {
                // The format stores a pixel as blue, green, red.
                row[3 * x] = levelByte(blue[start + x], blackLevel, whiteLevel);
                row[3 * x + 1] = levelByte(green[start + x], blackLevel, whiteLevel);
                row[3 * x + 2] = levelByte(red[start + x], blackLevel, whiteLevel);
            }
        } else {
            for (std::size_t x = 0; x < width; ++x)
                row[x] = levelByte(red[start + x], blackLevel, whiteLevel);
        }
        ok = writeAll(out.stream(), row.data(), row.size());
    }
    ok = ok && out.commit();  // a failed file is dropped, the target kept
    host.popWaitCursor();
    if (!ok) host.message(exportWriteFailedText);
    return ok;
}

std::string proposedExportName(const std::string& objectName, const std::string& extension) {
    std::string name = objectName;
    for (const char* old : {".fts", ".fit"}) {
        // The search goes on behind the inserted text, so an extension that itself contains the
        // old one cannot loop for ever.
        for (std::size_t at = name.find(old); at != std::string::npos;
             at = name.find(old, at + extension.size()))
            name.replace(at, 4, extension);
    }
    return name;
}

host::FileDialogRequest saveAsBmpRequest(const std::string& objectName) {
    host::FileDialogRequest request;
    request.title = "BMP file name to write";
    request.defaultExtension = "bmp";
    request.filter = "*.bmp|*.bmp||";
    request.initialName = proposedExportName(objectName, ".bmp");
    request.promptOverwrite = true;
    return request;
}

bool saveAsBmpCommand(const imagefiles::WorkingImage& image, int& blackLevel, int& whiteLevel,
                      host::Host& host) {
    const std::optional<std::string> path =
        host.saveFileDialog(saveAsBmpRequest(image.meta.objectName));
    if (!path) return false;
    if (!writeBmp(image, *path, blackLevel, whiteLevel, host)) return false;
    host.statusLog(exportedToPrefix + *path);
    return true;
}

}  // namespace nj::imagefiles
