#include "imagefiles/fitsreader.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <vector>

#include "imagefiles/fitscard.h"
#include "imagefiles/fitsheadercards.h"
#include "imagefiles/fitsheaderscan.h"

namespace nj::imagefiles {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Date and time are kept apart until the whole header is read, so the order
// of the cards does not matter and a second time card replaces the first.
struct HeaderValues {
    std::time_t date = 0;  // local midnight
    long timeOfDay = 0;    // seconds after midnight
    double bscale = 1;
    double bzero = 0;
    int bitpix = 0;
    FitsGeometry geometry;
};

std::time_t localMidnight(int year, int month, int day) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_isdst = -1;
    return mktime(&t);
}

std::time_t todayMidnight(const host::Clocks& clocks) {
    const std::time_t now = clocks.wallClock().seconds;
    std::tm t{};
    localtime_r(&now, &t);
    return localMidnight(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
}

void readTime(const char* text, HeaderValues& values, capture::ImageMetadata& meta) {
    int h = 0, m = 0, s = 0, ms = 0;
    const int n = std::sscanf(text, "%2d:%2d:%2d.%03d", &h, &m, &s, &ms);
    if (n < 3) return;
    if (n < 4 || ms < 0 || ms > 999) ms = 0;
    values.timeOfDay = h * 3600L + m * 60L + s;
    meta.imageMillis = static_cast<std::uint16_t>(ms);
}

// "'dd/mm/yy'" or "'yy/mm/dd'" (two-digit years from 1970 to 2069); the
// standard "'yyyy-mm-dd[Thh:mm:ss[.sss]]'" is read as such rather than as
// two-digit fields.
void readDate(const FitsCardText& card, HeaderValues& values, capture::ImageMetadata& meta) {
    int year = 0, month = 0, day = 0, consumed = 0;
    if (std::sscanf(card.from(9), "= '%4d-%2d-%2d%n", &year, &month, &day, &consumed) == 3 &&
        year >= 1000) {
        const std::time_t date = localMidnight(year, month, day);
        if (date != -1) values.date = date;
        const char* rest = card.from(9) + consumed;
        if (*rest == 'T') readTime(rest + 1, values, meta);
        return;
    }
    int first = 0, second = 0, third = 0;
    char separator1 = 0, separator2 = 0;
    if (std::sscanf(card.from(9), "= '%2d%c%2d%c%2d", &first, &separator1, &second, &separator2,
                    &third) != 5) {
        return;
    }
    day = first;
    month = second;
    year = third + 1900;
    if (first > 31 && third <= 31) {
        year = first + 1900;
        day = third;
    }
    if (year < 1970) year += 100;
    const std::time_t date = localMidnight(year, month, day);
    if (date != -1) values.date = date;
}

void readDouble(const FitsCardText& card, double& value) {
    double v = 0;
    if (std::sscanf(card.from(fitsValueColumn), "%lf", &v) == 1) value = v;
}

// Applies one card; returns a status code.
int readCard(const FitsCardText& card, HeaderValues& values, capture::ImageMetadata& meta) {
    if (const int status = testSizeCard(card, values.geometry); status != fitsOk) return status;
    capture::SkyCoordinates& sky = meta.skyCoordinates;
    if (card.startsWith("BITPIX")) {
        long bitpix = 0;
        if (!scanInteger(card.text, "BITPIX  = %n", bitpix) || bitpix < -1000 || bitpix > 1000) {
            return fitsBadBitpix;
        }
        values.bitpix = static_cast<int>(bitpix);
        meta.lastBitpix = values.bitpix;
    } else if (card.startsWith("BSCALE")) {
        readDouble(card, values.bscale);
    } else if (card.startsWith("BZERO")) {
        readDouble(card, values.bzero);
    } else if (card.startsWith("CRVAL1")) {
        readDouble(card, sky.raRadians);
        sky.present = true;
    } else if (card.startsWith("CRDELT1")) {
        readDouble(card, sky.scaleX);
    } else if (card.startsWith("CRVAL2")) {
        readDouble(card, sky.decRadians);
    } else if (card.startsWith("CRDELT2")) {
        readDouble(card, sky.scaleY);
    } else if (card.startsWith("CROTA1")) {
        double degrees = 0;
        readDouble(card, degrees);
        sky.rotationRadians = degrees * fitsPi / 180;
    } else if (card.startsWith("DATE-OBS")) {
        readDate(card, values, meta);
    } else if (card.startsWith("TIME-OBS") || card.startsWith("UT ")) {
        if (std::strncmp(card.from(9), "= '", 3) == 0) readTime(card.from(12), values, meta);
    } else if (card.startsWith("EXPOSURE") || card.startsWith("EXPTIME ")) {
        readDouble(card, meta.exposureSeconds);
    } else if (card.startsWith("OBJECT  ")) {
        char word[fitsCardSize + 1] = {};
        if (std::sscanf(card.from(9), "= '%80s", word) == 1) {
            std::string name = word;
            if (!name.empty() && name.back() == '\'') name.pop_back();
            meta.objectName = name;
        }
    } else if (card.startsWith("COMMENT FramesPerImage ")) {
        long frames = 0;
        if (scanInteger(card.text, "COMMENT FramesPerImage %n", frames) && frames >= 0 &&
            frames <= std::numeric_limits<int>::max()) {
            meta.fileFramesPerImage = static_cast<int>(frames);
        }
    }
    return fitsOk;
}

// Truncates toward zero into 64 bits without undefined conversions.
std::int64_t truncated(double x) {
    if (!(x == x)) return 0;
    if (x >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    if (x <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(x);
}

struct Conversion {
    int bitpix = 0;
    bool scaled = false;
    double bscale = 1;
    double bzero = 0;

    std::int32_t operator()(const unsigned char* p) const {
        std::int64_t v = 0;
        if (bitpix == 32) {
            v = static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) << 24 |
                                          static_cast<std::uint32_t>(p[1]) << 16 |
                                          static_cast<std::uint32_t>(p[2]) << 8 | p[3]);
        } else if (bitpix == 16) {
            v = static_cast<std::uint16_t>(p[0] << 8 | p[1]);
        } else {
            v = p[0];
        }
        if (!scaled) return static_cast<std::int32_t>(v);
        const std::int64_t x = truncated(static_cast<double>(v) * bscale + bzero);
        // Results outside the 32-bit range keep their low bits, as 16- and
        // 8-bit data keep their low 16 and 8 bits.
        if (bitpix == 16) return static_cast<std::int32_t>(x & 0xFFFF);
        if (bitpix == 8) return static_cast<std::int32_t>(x & 0xFF);
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(x));
    }
};

int readData(std::FILE* file, long offset, int width, int height, const Conversion& convert,
             capture::Plane& plane) {
    const int bytes = convert.bitpix / 8;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * bytes;
    if (std::fseek(file, offset, SEEK_SET) != 0) return fitsShortData;
    const std::size_t rowsPerChunk = std::max<std::size_t>(1, (1u << 20) / rowBytes);
    std::vector<unsigned char> buffer(rowBytes * std::min<std::size_t>(rowsPerChunk, height));
    for (int r = 0; r < height;) {
        const int count = static_cast<int>(std::min<std::size_t>(rowsPerChunk, height - r));
        if (std::fread(buffer.data(), 1, rowBytes * count, file) != rowBytes * count) {
            return fitsShortData;
        }
        const unsigned char* p = buffer.data();
        for (int i = 0; i < count; ++i, ++r) {
            std::int32_t* row = plane.data() + static_cast<std::size_t>(height - 1 - r) *
                                                   static_cast<std::size_t>(width);
            for (int x = 0; x < width; ++x, p += bytes) row[x] = convert(p);
        }
    }
    return fitsOk;
}

// Reads the header and the data; returns a status code.
int readFile(std::FILE* file, capture::WorkingImage& image, HeaderValues& values) {
    FitsCardReader cards(file);
    FitsCardText card;
    int status = fitsOk;
    for (;;) {
        if (!cards.next(card)) return fitsNoEnd;
        if (card.startsWith("END")) break;
        status = readCard(card, values, image.meta);
        if (status != fitsOk) return status;
    }
    const int bitpix = values.bitpix;
    if (bitpix != 8 && bitpix != 16 && bitpix != 32) return fitsBadBitpix;
    const int width = values.geometry.hasWidth ? values.geometry.width : image.imageWidth;
    const int height = values.geometry.hasHeight ? values.geometry.height : image.imageHeight;
    if (width <= 0 || width > maxFitsAxis) return fitsBadNaxis1;
    if (height <= 0 || height > maxFitsAxis) return fitsBadNaxis2;

    // The size is checked against the file before any memory is taken.
    struct stat info {};
    if (fstat(fileno(file), &info) != 0) return fitsShortData;
    const std::uint64_t needed = static_cast<std::uint64_t>(width) *
                                 static_cast<std::uint64_t>(height) *
                                 static_cast<std::uint64_t>(bitpix / 8);
    const std::uint64_t offset = static_cast<std::uint64_t>(cards.dataOffset());
    const std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
    if (offset > size || size - offset < needed) return fitsShortData;

    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (!capture::reallocate(image.planeRed, pixels)) return fitsOutOfMemory;
    Conversion convert;
    convert.bitpix = bitpix;
    convert.scaled = values.bscale != 1 || values.bzero != 0;
    convert.bscale = values.bscale;
    convert.bzero = values.bzero;
    status = readData(file, cards.dataOffset(), width, height, convert, image.planeRed);
    if (status != fitsOk) return status;
    image.imageWidth = width;
    image.imageHeight = height;
    return fitsOk;
}

}  // namespace

bool readFitsFile(capture::WorkingImage& image, const std::string& path, host::Prompts& prompts,
                  const host::Clocks& clocks) {
    capture::ImageMetadata& meta = image.meta;
    HeaderValues values;
    values.date = todayMidnight(clocks);
    values.bitpix = meta.lastBitpix;
    meta.imageTime = values.date;
    meta.imageMillis = 0;
    meta.exposureSeconds = 0;
    meta.imageValid = false;

    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        prompts.message(printfText(missingFileText, path.c_str()));
        return false;
    }
    capture::Plane().swap(image.planeRed);
    meta.skyCoordinates.present = false;

    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) return false;

    const int status = readFile(file.get(), image, values);
    meta.imageTime = values.date + values.timeOfDay;
    if (status != fitsOk) {
        capture::Plane().swap(image.planeRed);
        prompts.message(printfText(readErrorText, status));
        return false;
    }
    return true;
}

}  // namespace nj::imagefiles
