/*
 * Steps through a header card by card and turns the cards that fix the image's shape into a size
 * or a status code. The reader only fetches and counts cards; testSizeCard judges one card at a
 * time and gathers width and height in a FitsGeometry that the caller keeps from card to card.
 */
#include "imagefiles/fitsheaderscan.h"

#include <cerrno>
#include <cstdlib>

#include "imagefiles/fitscard.h"

namespace nj::imagefiles {

bool scanInteger(const char* text, const char* pattern, long& value) {
    int consumed = -1;
    // %n stores its count only once the literal text before it has matched, so consumed stays -1
    // for a card that differs.
    std::sscanf(text, pattern, &consumed);
    if (consumed < 0) return false;
    const char* start = text + consumed;
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(start, &end, 10);
    if (end == start || errno == ERANGE) return false;
    value = n;
    return true;
}

namespace {

int readAxis(const FitsCardText& card, const char* pattern, int status, int& value, bool& seen) {
    long n = 0;
    if (!scanInteger(card.text, pattern, n) || n <= 0 || n > maxFitsAxis) return status;
    value = static_cast<int>(n);
    seen = true;
    return fitsOk;
}

}  // namespace

bool FitsCardReader::next(FitsCardText& card) {
    if (std::fread(card.text, 1, fitsCardSize, file_) != fitsCardSize) return false;
    card.text[fitsCardSize] = '\0';
    ++cardsRead_;
    return true;
}

long FitsCardReader::dataOffset() const {
    const long cardsPerRecord = static_cast<long>(fitsCardsPerRecord);
    // Rounds up to whole records: with 36 cards in 2880 bytes, 37 cards read, END included, give
    // (37 + 35) / 36 = 2 records, so the data start at byte 5760.
    return (cardsRead_ + cardsPerRecord - 1) / cardsPerRecord * static_cast<long>(fitsRecordSize);
}

int testSizeCard(const FitsCardText& card, FitsGeometry& geometry) {
    if (card.startsWith("SIMPLE")) {
        return card.startsWith("SIMPLE  =                    T") ? fitsOk : fitsBadSimple;
    }
    // The blank after NAXIS keeps NAXIS1 and NAXIS2 out of this branch.
    if (card.startsWith("NAXIS ")) {
        return card.startsWith("NAXIS   =                    2") ? fitsOk : fitsBadNaxis;
    }
    if (card.startsWith("NAXIS1")) {
        return readAxis(card, "NAXIS1  = %n", fitsBadNaxis1, geometry.width, geometry.hasWidth);
    }
    if (card.startsWith("NAXIS2")) {
        return readAxis(card, "NAXIS2  = %n", fitsBadNaxis2, geometry.height, geometry.hasHeight);
    }
    return fitsOk;
}

}  // namespace nj::imagefiles
