#pragma once
// Reading header cards from a file, and the size tests that the reader and
// the header check share.
#include <cstdio>
#include <string_view>

namespace nj::imagefiles {

// Status codes of reading a FITS header or file.
inline constexpr int fitsOk = 0;
inline constexpr int fitsNoFiles = 1;       // header check: no file selected
inline constexpr int fitsBadSimple = 2;     // SIMPLE is not "T" in column 30
inline constexpr int fitsBadBitpix = 3;     // BITPIX unreadable, or not 8, 16 or 32
inline constexpr int fitsBadNaxis = 4;      // NAXIS is not 2 in column 30
inline constexpr int fitsBadNaxis1 = 5;     // NAXIS1 unreadable, not positive or above maxFitsAxis
inline constexpr int fitsBadNaxis2 = 6;     // NAXIS2 likewise
inline constexpr int fitsSizeMismatch = 7;  // header check: another size than the first file
inline constexpr int fitsLogSizeMismatch = 8;  // header check with EXPTIME: another size
inline constexpr int fitsNoEnd = 9;         // the file ends (or cannot be read) before the END card
inline constexpr int fitsShortData = 10;    // fewer data bytes than NAXIS1 x NAXIS2 x BITPIX / 8
inline constexpr int fitsOutOfMemory = 11;  // no memory for the image
inline constexpr int fitsColourSizes = 12;  // the files of a colour set differ in size

// No real image comes near this many pixels on one axis; a larger value is
// a damaged header.
inline constexpr int maxFitsAxis = 1000000;

// One card as a C string (80 bytes and a terminator).
struct FitsCardText {
    char text[81] = {};
    std::string_view view() const { return {text, 80}; }
    bool startsWith(std::string_view prefix) const { return view().starts_with(prefix); }
    // The keyword field (columns 1-8) is "END" and blanks: a card such as
    // "ENDTIME = ..." is an ordinary card, not the end of the header.
    bool isEnd() const { return view().substr(0, 8) == "END     "; }
    const char* from(int column) const { return text + (column - 1); }
};

// Reads 80-byte cards one after the other from an open file.
class FitsCardReader {
  public:
    explicit FitsCardReader(std::FILE* file) : file_(file) {}
    // False at the end of the file (a partial card counts as the end).
    bool next(FitsCardText& card);
    // Where the data start: the first record boundary after the cards read.
    long dataOffset() const;

  private:
    std::FILE* file_;
    long cardsRead_ = 0;
};

struct FitsGeometry {
    int width = 0;
    int height = 0;
    bool hasWidth = false;
    bool hasHeight = false;
};

// Matches the literal pattern, which ends in "%n", then reads a decimal
// integer after it. Leading blanks are skipped as sscanf would; a value out
// of range of long fails instead of wrapping.
bool scanInteger(const char* text, const char* pattern, long& value);

// Applies the SIMPLE, NAXIS, NAXIS1 and NAXIS2 tests to one card; returns a
// status code, fitsOk for a good card or a card these tests do not cover.
int testSizeCard(const FitsCardText& card, FitsGeometry& geometry);

}  // namespace nj::imagefiles
