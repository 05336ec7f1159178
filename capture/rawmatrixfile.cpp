/*
 * Stores the colour matrix as text, one coefficient per line, row by row, and reads it back in the
 * same order. Reading is lenient: a line without a usable number, or a line that is absent, leaves
 * that coefficient as it was, so the caller's matrix supplies the defaults.
 */
#include "capture/rawmatrixfile.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "common/atomicfile.h"

namespace nj::capture {

namespace {

// Three rows of five columns, matching the index arithmetic in coefficient().
constexpr std::size_t coefficientCount = 15;
// A real file holds about 200 bytes; nothing past this is looked at.
constexpr std::size_t maxFileBytes = 64 * 1024;

// Maps a line index to its cell: index 7 is row 1, column 2.
double& coefficient(ColourMatrix& matrix, std::size_t i) {
    return matrix[i / 5][i % 5];
}

// Like "%lf": leading blanks and a '+' are skipped, the number may be
// followed by anything. Locale-independent, unlike strtod.
bool parseLine(std::string_view line, double& value) {
    std::size_t start = line.find_first_not_of(" \t\r\f\v");
    if (start == std::string_view::npos) return false;
    // from_chars does not accept a leading plus sign. A line holding only "+" leaves an empty
    // range, which fails below.
    if (line[start] == '+') ++start;
    double parsed = 0;
    const char* first = line.data() + start;
    const auto [end, error] = std::from_chars(first, line.data() + line.size(), parsed);
    // Infinities and NaNs would make every demosaiced pixel undefined.
    if (error != std::errc() || end == first || !std::isfinite(parsed)) return false;
    value = parsed;
    return true;
}

}  // namespace

std::string rawMatrixText(const ColourMatrix& matrix) {
    std::string text;
    for (const auto& row : matrix) {
        for (double value : row) {
            // The longest finite double needs 317 characters here: a sign, 309 digits, the point
            // and six decimals.
            char buffer[400];
            const auto result =
                std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
            text.append(buffer, result.ptr);
            text += '\n';
        }
    }
    return text;
}

void parseRawMatrixText(std::string_view text, ColourMatrix& matrix) {
    for (std::size_t i = 0; i < coefficientCount && !text.empty(); ++i) {
        const std::size_t newline = text.find('\n');
        const std::string_view line = text.substr(0, newline);
        // The result is ignored on purpose of position: a blank or bad line still uses up its
        // index, so later lines keep their cells.
        parseLine(line, coefficient(matrix, i));
        text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
    }
}

bool readRawMatrixFile(const std::string& path, ColourMatrix& matrix) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string text(maxFileBytes, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer sets eofbit and failbit, so only badbit signals a real read
    // error; gcount then gives the true length.
    if (in.bad()) return false;
    text.resize(static_cast<std::size_t>(in.gcount()));
    parseRawMatrixText(text, matrix);
    return true;
}

bool writeRawMatrixFile(const std::string& path, const ColourMatrix& matrix) {
    // Six decimals are kept, so a third is written as 0.333333 and reads back slightly changed.
    return common::writeFileAtomically(path, rawMatrixText(matrix));
}

}  // namespace nj::capture
