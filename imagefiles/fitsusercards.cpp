/*
 * Decides whether a keyword and value typed by the user can go on a header card, and builds the
 * quoted text for it. fitsUserCardProblem checks and words the refusal, while quotedFitsValue
 * makes a fitting text from whatever it is given. Both count a quote as two characters against
 * fitsUserValueLength, so a value that passes the check is quoted without being cut.
 */
#include "imagefiles/fitsusercards.h"

#include "imagefiles/fitscard.h"

namespace nj::imagefiles {

namespace {

bool printable(char c) {
    return c >= 0x20 && c <= 0x7e;
}

std::size_t quotedLength(std::string_view value) {
    std::size_t n = value.size();
    for (char c : value) n += c == '\'';
    return n;
}

}  // namespace

bool validFitsKeyword(std::string_view keyword) {
    if (keyword.empty() || keyword.size() > 8) return false;
    for (char c : keyword) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

// A bare NAXIS is matched by the table; a longer name must have only digits after it, so NAXIS12
// is reserved and NAXISA is not.
bool reservedFitsKeyword(std::string_view keyword) {
    static constexpr std::string_view reserved[] = {
        // The layout of a FITS file (the standard's mandatory and
        // structural keywords).
        "SIMPLE", "BITPIX", "NAXIS", "END", "EXTEND", "BZERO", "BSCALE", "BLANK", "XTENSION",
        "PCOUNT", "GCOUNT", "GROUPS", "CONTINUE",
        // What our writer writes, and what our reader reads a value from.
        "DATE-OBS", "TIME-OBS", "UT", "EXPTIME", "EXPOSURE", "OBJECT", "RA", "DEC", "CRTYPE",
        "CRTYPE1", "CRTYPE2", "CRPIX1", "CRPIX2", "CRVAL1", "CRVAL2", "CRDELT1", "CRDELT2",
        "CROTA1", "CROTA2", "EPOCH", "BYTESWAP"};
    for (std::string_view name : reserved)
        if (keyword == name) return true;
    // NAXIS1, NAXIS2, ... NAXIS999.
    if (keyword.size() > 5 && keyword.starts_with("NAXIS"))
        return keyword.substr(5).find_first_not_of("0123456789") == std::string_view::npos;
    return false;
}

std::optional<std::string> fitsUserCardProblem(std::string_view keyword, std::string_view value) {
    // Comes first so that an unused card is accepted even with a bad or reserved keyword.
    if (value.empty()) return std::nullopt;
    const std::string name(keyword);
    if (!validFitsKeyword(keyword)) return printfText(badKeywordText, name.c_str());
    if (reservedFitsKeyword(keyword)) return printfText(reservedKeywordText, name.c_str());
    for (char c : value)
        if (!printable(c)) return printfText(badValueText, name.c_str());
    if (quotedLength(value) > fitsUserValueLength) {
        return printfText(longValueText, name.c_str(), static_cast<int>(fitsUserValueLength));
    }
    return std::nullopt;
}

std::string quotedFitsValue(std::string_view value) {
    std::string text = "'";
    for (char c : value) {
        // The opening quote already in text does not use up room. After 67 plain characters room
        // is 1, so a quote there ends the value while a plain character still fits.
        const std::size_t room = fitsUserValueLength - (text.size() - 1);
        if (c == '\'') {
            if (room < 2) break;
            text += "''";
        } else {
            if (room < 1) break;
            text += printable(c) ? c : '?';
        }
    }
    return text + "'";
}

}  // namespace nj::imagefiles
