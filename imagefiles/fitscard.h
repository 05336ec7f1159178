#pragma once
// The 80-byte FITS card and the 2880-byte record that headers and data fill.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace nj::imagefiles {

inline constexpr std::size_t fitsCardSize = 80;
inline constexpr std::size_t fitsRecordSize = 2880;
inline constexpr std::size_t fitsCardsPerRecord = fitsRecordSize / fitsCardSize;  // 36
// Where a template's value field starts (1-based column).
inline constexpr int fitsValueColumn = 11;

// One card: starts as 80 spaces; text is copied in at a 1-based column and
// cut at column 80. The byte after each piece of text (where a C string would
// end) becomes a space, and so does every NUL inside the text, so a card
// never holds a NUL.
class FitsCard {
  public:
    FitsCard() { bytes_.fill(' '); }
    // The template copied from column 1.
    explicit FitsCard(std::string_view text) : FitsCard() { put(1, text); }
    // A template from column 1 with a value from the given column.
    FitsCard(std::string_view text, std::string_view value, int column = fitsValueColumn)
        : FitsCard(text) {
        put(column, value);
    }

    FitsCard& put(int column, std::string_view text);
    // Replaces every space from the 1-based column up to the end of the text
    // written so far by fill.
    FitsCard& replaceSpaces(int fromColumn, char fill);

    std::string_view text() const { return {bytes_.data(), bytes_.size()}; }

  private:
    std::array<char, fitsCardSize> bytes_;
    std::size_t textEnd_ = 0;  // end of the text written so far
};

// printf into a std::string of any length.
std::string printfText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Appends the card's 80 bytes to a header being built in memory.
void appendFitsCard(std::string& header, const FitsCard& card);
// Adds blank cards until the header fills whole records.
void padFitsHeader(std::string& header);
// Number of zero bytes that complete a data block of this size to whole records.
std::size_t fitsDataPadding(std::size_t dataBytes);

}  // namespace nj::imagefiles
