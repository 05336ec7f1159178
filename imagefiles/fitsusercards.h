#pragma once
// The user's own header cards: which keywords and values a FITS card can
// carry, and the quoted value text as it is written.
#include <optional>
#include <string>
#include <string_view>

namespace nj::imagefiles {

// The value is written from column 12 between quotes that end by column 80.
inline constexpr std::size_t fitsUserValueLength = 68;

// "%s" is the keyword as typed.
inline constexpr const char* badKeywordText =
    "The keyword [%s] cannot be used in a FITS header.\n"
    "Use up to 8 capital letters, digits, '-' or '_'.";
// "%s" is the keyword, "%d" the room on the card.
inline constexpr const char* longValueText =
    "The value of [%s] is too long for a FITS header card.\n"
    "At most %d characters fit (a quote counts twice).";
// "%s" is the keyword.
inline constexpr const char* reservedKeywordText =
    "The keyword [%s] cannot be a card of your own: it describes the file's layout or the "
    "program writes it itself.\nUse another keyword.";
inline constexpr const char* badValueText =
    "The value of [%s] holds characters a FITS header cannot carry.\n"
    "Use plain ASCII letters, digits and signs.";

// 1 to 8 of A-Z, 0-9, '-' and '_', as the FITS standard allows.
bool validFitsKeyword(std::string_view keyword);

// The keywords that give the layout of a FITS file (SIMPLE, BITPIX, NAXISn,
// BZERO, END ...) and those our writer puts in every file itself (DATE-OBS,
// EXPTIME, the sky cards ...) or our reader takes a value from: a second
// card of one of them makes the file unreadable or changes what it says.
bool reservedFitsKeyword(std::string_view keyword);

// Why the card cannot be written as typed, or nothing when it can. A card
// without a value is never written, so it is always fine.
std::optional<std::string> fitsUserCardProblem(std::string_view keyword, std::string_view value);

// "'value'" with every quote doubled, characters outside printable ASCII
// replaced by '?', and cut (never inside a doubled quote) so the closing
// quote stays on the card.
std::string quotedFitsValue(std::string_view value);

}  // namespace nj::imagefiles
