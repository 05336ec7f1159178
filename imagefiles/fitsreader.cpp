/*
 * Reads one FITS file into a working image: header cards first, then either the pixels or a note
 * of where they lie. Card values that depend on each other are gathered in a HeaderValues and
 * combined after the last card, while the others go straight into the metadata. Geometry and file
 * length are checked before memory is taken for the plane. Rows can be fetched later from a noted
 * source, which opens the file afresh for each request. Reading leaves imageValid cleared even on
 * success; setting it is the loader's task.
 */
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
#include "imagefiles/fitspixels.h"

namespace nj::imagefiles {

namespace {

// Lets the unique_ptr close the file on every return path. unique_ptr does not call its deleter
// for a null pointer, so a failed fopen needs no special case.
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
    // Starts as the BITPIX of the last header that had one, so a file without the card is read
    // with that value.
    int bitpix = 0;
    FitsGeometry geometry;
};

std::time_t localMidnight(int year, int month, int day) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    // A negative value makes mktime work out itself whether daylight saving time applies on that
    // day. mktime also carries over days past the end of a month, and it returns -1 when it cannot
    // represent the date.
    t.tm_isdst = -1;
    return mktime(&t);
}

// Serves as the date of a file whose header has no usable DATE-OBS card.
std::time_t todayMidnight(const host::Clocks& clocks) {
    const std::time_t now = clocks.wallClock().seconds;
    std::tm t{};
    localtime_r(&now, &t);
    return localMidnight(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
}

// The digits after the decimal point are a fraction of a second: ".5" is
// 500 ms and ".05" is 50 ms; digits past the third are dropped.
int fractionMillis(const char* digits) {
    int ms = 0;
    int scale = 100;
    for (int i = 0; i < 3 && digits[i] >= '0' && digits[i] <= '9'; ++i, scale /= 10)
        ms += (digits[i] - '0') * scale;
    return ms;
}

void readTime(const char* text, HeaderValues& values, imagefiles::ImageMetadata& meta) {
    int h = 0, m = 0, s = 0, consumed = 0;
    // %n stores the number of characters read and does not count in sscanf's result, hence 3 and
    // not 4. For "21:05:09.25" consumed is 8, the time of day 75909 seconds and the fraction 250
    // ms. Text that does not match leaves the earlier time as it was.
    if (std::sscanf(text, "%2d:%2d:%2d%n", &h, &m, &s, &consumed) < 3) return;
    values.timeOfDay = h * 3600L + m * 60L + s;
    meta.imageMillis =
        static_cast<std::uint16_t>(text[consumed] == '.' ? fractionMillis(text + consumed + 1) : 0);
}

// "'dd/mm/yy'" or "'yy/mm/dd'" (two-digit years from 1970 to 2069); the
// standard "'yyyy-mm-dd[Thh:mm:ss[.sss]]'" is read as such rather than as
// two-digit fields.
void readDate(const FitsCardText& card, HeaderValues& values, imagefiles::ImageMetadata& meta) {
    int year = 0, month = 0, day = 0, consumed = 0;
    // The year test is needed because %4d also accepts two digits: "24-03-05" matches this pattern
    // with year 24 and has to go on to the two-digit form below.
    if (std::sscanf(card.from(9), "= '%4d-%2d-%2d%n", &year, &month, &day, &consumed) == 3 &&
        year >= 1000) {
        const std::time_t date = localMidnight(year, month, day);
        // If mktime fails, the date already held, at first today's, stays in place.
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
    // A first field above 31 cannot be a day, so "98/03/14" is 14 March 1998. When both outer
    // fields could be days, the first is taken as the day.
    if (first > 31 && third <= 31) {
        year = first + 1900;
        day = third;
    }
    // "05/03/24" gives 1924 at first and becomes 2024 here; 70 to 99 stay in the 1900s.
    if (year < 1970) year += 100;
    const std::time_t date = localMidnight(year, month, day);
    if (date != -1) values.date = date;
}

// The value is left alone when the card holds no number, so defaults such as a BSCALE of 1 survive
// a damaged card.
void readDouble(const FitsCardText& card, double& value) {
    double v = 0;
    if (std::sscanf(card.from(fitsValueColumn), "%lf", &v) == 1) value = v;
}

// Applies one card; returns a status code.
int readCard(const FitsCardText& card, HeaderValues& values, imagefiles::ImageMetadata& meta) {
    // Cards that these tests do not cover come back as fitsOk and go on to the chain below.
    if (const int status = testSizeCard(card, values.geometry); status != fitsOk) return status;
    imagefiles::SkyCoordinates& sky = meta.skyCoordinates;
    if (card.startsWith("BITPIX")) {
        long bitpix = 0;
        // This wide range merely keeps the cast to int exact. Which sizes can be read is decided
        // in readFile after the last card, since the value may also come from an earlier file.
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
        // CRVAL1 alone marks the position as present; readFits clears the flag before each header.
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
        // The blank in "UT " keeps longer keywords that begin with UT out. Columns 9 to 11 must
        // hold "= '", so the time itself starts in column 12.
        if (std::strncmp(card.from(9), "= '", 3) == 0) readTime(card.from(12), values, meta);
    } else if (card.startsWith("EXPOSURE") || card.startsWith("EXPTIME ")) {
        readDouble(card, meta.exposureSeconds);
    } else if (card.startsWith("OBJECT  ")) {
        char word[fitsCardSize + 1] = {};
        // %80s stops at the first blank, which is why fits32Header writes underscores in the name.
        // Its limit matches the buffer, which has one more byte for the terminator.
        if (std::sscanf(card.from(9), "= '%80s", word) == 1) {
            std::string name = word;
            // The closing quote is still part of the word: "M_31'" becomes "M_31". In the loop
            // below, the search resumes after the quote that was kept, so four quotes in a row
            // become two and not one.
            if (!name.empty() && name.back() == '\'') name.pop_back();
            // A quote inside a FITS string is written twice.
            for (std::size_t at = name.find("''"); at != std::string::npos;
                 at = name.find("''", at + 1))
                name.erase(at, 1);
            meta.objectName = name;
        }
    } else if (card.startsWith("COMMENT FramesPerImage ")) {
        long frames = 0;
        // The bounds are tested on the long, before the cast to int could change the value.
        if (scanInteger(card.text, "COMMENT FramesPerImage %n", frames) && frames >= 0 &&
            frames <= std::numeric_limits<int>::max()) {
            meta.fileFramesPerImage = static_cast<int>(frames);
        }
    }
    return fitsOk;
}

// Reads the header and the data (only the header when deferred is given,
// which then says where the data are); returns a status code.
int readFile(std::FILE* file, imagefiles::WorkingImage& image, HeaderValues& values,
             FitsPixelSource* deferred) {
    FitsCardReader cards(file);
    FitsCardText card;
    int status = fitsOk;
    for (;;) {
        if (!cards.next(card)) return fitsNoEnd;
        if (card.isEnd()) break;
        status = readCard(card, values, image.meta);
        if (status != fitsOk) return status;
    }
    const int bitpix = values.bitpix;
    if (bitpix != 8 && bitpix != 16 && bitpix != 32) return fitsBadBitpix;
    // A header without NAXIS1 or NAXIS2 takes the size the image already has. That size has not
    // been through the card tests, so the range checks below are needed here too.
    const int width = values.geometry.hasWidth ? values.geometry.width : image.imageWidth;
    const int height = values.geometry.hasHeight ? values.geometry.height : image.imageHeight;
    if (width <= 0 || width > maxFitsAxis) return fitsBadNaxis1;
    if (height <= 0 || height > maxFitsAxis) return fitsBadNaxis2;

    // The size is checked against the file before any memory is taken.
    struct stat info {};
    if (fstat(fileno(file), &info) != 0) return fitsShortData;
    // With both axes limited to 1000000 and at most 4 bytes per value, the product stays at or
    // below 4e12, which 64 bits hold easily.
    const std::uint64_t needed = static_cast<std::uint64_t>(width) *
                                 static_cast<std::uint64_t>(height) *
                                 static_cast<std::uint64_t>(bitpix / 8);
    const std::uint64_t offset = static_cast<std::uint64_t>(cards.dataOffset());
    const std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
    // The offset is compared first because the unsigned subtraction would wrap around if the data
    // began past the end of the file. Padding after the data is not required: 1000 x 800 values of
    // 16 bits need 1600000 bytes and no more.
    if (offset > size || size - offset < needed) return fitsShortData;

    FitsDataLayout layout;
    layout.offset = cards.dataOffset();
    layout.width = width;
    layout.height = height;
    layout.bitpix = bitpix;
    layout.bscale = values.bscale;
    layout.bzero = values.bzero;
    if (deferred) {
        deferred->layout = layout;
    } else {
        // A plane of the right size is used again: every element is
        // overwritten, and a new one would cost an allocation and a page
        // fault per page.
        const std::size_t pixels =
            static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        if (image.planeRed.size() != pixels && !imagefiles::reallocate(image.planeRed, pixels))
            return fitsOutOfMemory;
        if (!readFitsData(fileno(file), layout, image.planeRed.data())) return fitsShortData;
    }
    // The size changes only after everything before it has succeeded. When the pixels are deferred
    // it changes as well, although planeRed still holds what it held before.
    image.imageWidth = width;
    image.imageHeight = height;
    return fitsOk;
}

}  // namespace

namespace {

bool readFits(imagefiles::WorkingImage& image, const std::string& path, host::Prompts& prompts,
              const host::Clocks& clocks, FitsPixelSource* deferred) {
    imagefiles::ImageMetadata& meta = image.meta;
    HeaderValues values;
    // These defaults stand wherever the header has no matching card, so the time becomes today's
    // midnight and the exposure 0.
    values.date = todayMidnight(clocks);
    values.bitpix = meta.lastBitpix;
    meta.imageTime = values.date;
    meta.imageMillis = 0;
    meta.exposureSeconds = 0;
    meta.imageValid = false;

    std::error_code error;
    // A missing file returns before the plane, the sky position and the camera cards are touched.
    if (!std::filesystem::exists(path, error)) {
        prompts.message(printfText(missingFileText, path.c_str()));
        return false;
    }
    meta.skyCoordinates.present = false;
    meta.cameraCards.clear();  // they belong to the image that was there
    // The old plane is kept until the new size is known, to be used again.
    struct stat info {};
    File file;
    // The test for a regular file comes before fopen because opening a named pipe for reading can
    // block until something writes to it.
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        file.reset(std::fopen(path.c_str(), "rb"));
    if (!file) {
        imagefiles::Plane().swap(image.planeRed);
        return false;
    }

    const int status = readFile(file.get(), image, values, deferred);
    // Date and time of day are added here, so a TIME-OBS card may come before its DATE-OBS.
    meta.imageTime = values.date + values.timeOfDay;
    if (status != fitsOk) {
        imagefiles::Plane().swap(image.planeRed);
        prompts.message(printfText(readErrorText, status));
        return false;
    }
    return true;
}

}  // namespace

bool readFitsFile(imagefiles::WorkingImage& image, const std::string& path, host::Prompts& prompts,
                  const host::Clocks& clocks) {
    return readFits(image, path, prompts, clocks, nullptr);
}

// The path is stored before reading, but the layout is filled in only when the header and the file
// length pass, so source may be used only after a true result.
bool readFitsHeader(imagefiles::WorkingImage& image, const std::string& path,
                    host::Prompts& prompts, const host::Clocks& clocks, FitsPixelSource& source) {
    source.path = path;
    return readFits(image, path, prompts, clocks, &source);
}

// The row range is not checked here: firstRow must not be negative, firstRow + rows must not
// exceed the height, and to needs room for rows x width values.
bool readFitsPixelRows(const FitsPixelSource& source, int firstRow, int rows, std::int32_t* to) {
    File file(std::fopen(source.path.c_str(), "rb"));
    if (!file) return false;
    // The file may have been cut short since its header was read.
    struct stat info {};
    const FitsDataLayout& layout = source.layout;
    const std::uint64_t needed = static_cast<std::uint64_t>(layout.width) *
                                 static_cast<std::uint64_t>(layout.height) *
                                 static_cast<std::uint64_t>(layout.bitpix / 8);
    // The length is tested for the whole data array, even when few rows are wanted, so a shortened
    // file fails whichever rows are asked for.
    if (fstat(fileno(file.get()), &info) != 0 ||
        static_cast<std::uint64_t>(info.st_size) <
            static_cast<std::uint64_t>(layout.offset) + needed)
        return false;
    return readFitsRows(fileno(file.get()), layout, firstRow, rows, to);
}

}  // namespace nj::imagefiles
