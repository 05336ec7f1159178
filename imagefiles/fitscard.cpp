/*
 * Lays out 80-byte header cards and works out the fill up to whole 2880-byte records. A card is
 * edited in place by calls that can be chained, then appended to a header string; padding comes
 * last, once the END card is in.
 */
#include "imagefiles/fitscard.h"

#include <cstdarg>
#include <cstdio>

namespace nj::imagefiles {

FitsCard& FitsCard::put(int column, std::string_view text) {
    if (column < 1) column = 1;
    std::size_t at = static_cast<std::size_t>(column - 1);
    for (char c : text) {
        if (at >= bytes_.size()) break;
        bytes_[at++] = c == '\0' ? ' ' : c;
    }
    // The terminator of the piece becomes a space as well.
    if (at < bytes_.size()) bytes_[at] = ' ';
    // The end only moves forward, so a value put inside a template does not shorten the range that
    // replaceSpaces covers.
    if (at > textEnd_) textEnd_ = at;
    return *this;
}

FitsCard& FitsCard::replaceSpaces(int fromColumn, char fill) {
    for (std::size_t i = fromColumn < 1 ? 0 : static_cast<std::size_t>(fromColumn - 1);
         i < textEnd_; ++i) {
        if (bytes_[i] == ' ') bytes_[i] = fill;
    }
    return *this;
}

std::string printfText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The measuring call uses up args, so the second pass needs its own copy.
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    if (length > 0) {
        // The extra byte takes the terminator and is cut off again below.
        text.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<std::size_t>(length));
    }
    va_end(again);
    return text;
}

void appendFitsCard(std::string& header, const FitsCard& card) {
    header.append(card.text());
}

void padFitsHeader(std::string& header) {
    while (header.size() % fitsRecordSize != 0) header.append(fitsCardSize, ' ');
}

// For example, 5000 bytes leave a rest of 2120 and need 760 more.
std::size_t fitsDataPadding(std::size_t dataBytes) {
    const std::size_t rest = dataBytes % fitsRecordSize;
    return rest == 0 ? 0 : fitsRecordSize - rest;
}

}  // namespace nj::imagefiles
