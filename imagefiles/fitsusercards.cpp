/*
 * Checks keyword and value pairs meant for header cards and writes values as quoted FITS strings.
 * Both the check and the quoting count an apostrophe as two characters, so a value that passes the
 * check is written uncut.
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

// nullopt means no problem, and an empty value passes whatever its keyword.
std::optional<std::string> fitsUserCardProblem(std::string_view keyword, std::string_view value) {
    if (value.empty()) return std::nullopt;
    // printfText needs a terminated string, which a string_view does not promise.
    const std::string name(keyword);
    if (!validFitsKeyword(keyword)) return printfText(badKeywordText, name.c_str());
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
        // The opening quote is left out of the count: after "'ab" two characters are used.
        const std::size_t room = fitsUserValueLength - (text.size() - 1);
        if (c == '\'') {
            // Stops rather than write half a pair, which would read as the closing quote.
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
