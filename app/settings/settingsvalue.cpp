/*
 * Turns setting values into one-line text and back, with one textual shape per form. encodeValue
 * picks the shape from the alternative the variant holds, while decodeValue has to be told the
 * form, because the text alone does not show it: 12 reads as an integer, a double, a float or one
 * hex byte. Both directions share the word table and the helpers for reals, quoted text and hex
 * digits. Decoding is strict: a text is taken whole or refused with nullopt, so a caller never
 * receives a partly read value. Nothing here keeps state between calls.
 */
#include "app/settings/settingsvalue.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace nj::app::settings {

namespace {

// Indexed by the numeric value of ValueForm, so the words must stay in the enumerators' order; a
// swapped pair would label values with the wrong form.
constexpr std::string_view formNames[] = {"int", "double", "float", "text", "binary"};

// Serves double and float separately, because the shortest exact text depends on the type: a float
// 0.1 gives 0.1, but widened to double first it would give a long run of digits.
template <class Real>
std::string realText(Real value) {
    // NaN gets fixed words here because the library's own spelling of it varies between
    // implementations. The sign is kept; any payload bits are not.
    if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
    char buffer[64];
    // Shortest text that reads back to the very same value.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars writes no terminating zero, so the end pointer sets the length.
    return std::string(buffer, result.ptr);
}

// Reads back what realText writes. Neither leading blanks nor a plus sign is accepted, since
// from_chars skips neither.
template <class Real>
std::optional<Real> parseReal(std::string_view text) {
    if (text == "nan") return std::numeric_limits<Real>::quiet_NaN();
    if (text == "-nan") return -std::numeric_limits<Real>::quiet_NaN();
    Real value{};
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // Checking the end pointer refuses trailing characters: 1.5x parses as 1.5 but stops before
    // the x. A number beyond the type's range fails through ec.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

// Value of one hex digit in either case, or -1 for any other character, which callers must test
// before combining two digits.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Quoted text: printable bytes as they are (UTF-8 stays readable), the rest
// as escapes, so any byte string survives a line-based file.
std::string quoteText(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                // Tested on the unsigned byte: where char is signed, UTF-8 bytes from 0x80 up are
                // negative and would otherwise count as control characters.
                if (byte < 0x20 || byte == 0x7f) {
                    // Room for the backslash, the x, two digits and the terminating zero.
                    char escape[5];
                    std::snprintf(escape, sizeof escape, "\\x%02x", byte);
                    out += escape;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

// Inverse of quoteText. An unknown escape, or one cut short, refuses the whole text instead of
// being kept literally.
std::optional<std::string> unquoteText(std::string_view text) {
    // The length test keeps a lone quote from passing as both the opening and the closing one.
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') return std::nullopt;
    text = text.substr(1, text.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A quote inside the text must be escaped, so a bare one means the text is malformed.
        if (c == '"') return std::nullopt;
        if (c != '\\') {
            out += c;
            continue;
        }
        // Steps onto the character after the backslash; a backslash at the very end has none.
        if (++i >= text.size()) return std::nullopt;
        switch (text[i]) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'x': {
                // i stands on the x, so both digits must lie at i + 1 and i + 2. For an escape
                // filling a text of 4 characters, i is 1 and 3 is still inside.
                if (i + 2 >= text.size()) return std::nullopt;
                const int high = hexDigit(text[i + 1]);
                const int low = hexDigit(text[i + 2]);
                if (high < 0 || low < 0) return std::nullopt;
                out += static_cast<char>(high * 16 + low);
                // Skips the two digits; the loop's own increment then leaves the last of them.
                i += 2;
                break;
            }
            default:
                return std::nullopt;
        }
    }
    return out;
}

}  // namespace

std::string_view formName(ValueForm form) {
    return formNames[static_cast<int>(form)];
}

std::optional<ValueForm> parseFormName(std::string_view word) {
    // The bound must equal the number of entries in formNames. Words match exactly, including
    // case.
    for (int i = 0; i < 5; ++i) {
        if (formNames[i] == word) return static_cast<ValueForm>(i);
    }
    return std::nullopt;
}

std::string toHex(const Bytes& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const auto byte : bytes) {
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

std::optional<Bytes> fromHex(std::string_view text) {
    // Two digits make one byte, so an odd count cannot be whole. An empty text passes and gives an
    // empty byte string.
    if (text.size() % 2 != 0) return std::nullopt;
    Bytes out;
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = hexDigit(text[i]);
        const int low = hexDigit(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return out;
}

std::string encodeValue(const Value& value) {
    switch (formOf(value)) {
        case ValueForm::integer:
            return std::to_string(std::get<std::int32_t>(value));
        case ValueForm::real:
            return realText(std::get<double>(value));
        case ValueForm::single:
            return realText(std::get<float>(value));
        case ValueForm::text:
            return quoteText(std::get<std::string>(value));
        case ValueForm::binary:
            return toHex(std::get<Bytes>(value));
    }
    return {};
}

// Each case that fails to parse breaks out to the shared nullopt at the end. An empty text is
// valid only for the binary form; an empty string value needs its pair of quotes.
std::optional<Value> decodeValue(ValueForm form, std::string_view text) {
    switch (form) {
        case ValueForm::integer: {
            std::int32_t number = 0;
            const auto result = std::from_chars(text.data(), text.data() + text.size(), number);
            if (result.ec != std::errc() || result.ptr != text.data() + text.size()) break;
            return Value(number);
        }
        case ValueForm::real:
            if (auto number = parseReal<double>(text)) return Value(*number);
            break;
        case ValueForm::single:
            if (auto number = parseReal<float>(text)) return Value(*number);
            break;
        case ValueForm::text:
            if (auto unquoted = unquoteText(text)) return Value(std::move(*unquoted));
            break;
        case ValueForm::binary:
            if (auto bytes = fromHex(text)) return Value(std::move(*bytes));
            break;
    }
    return std::nullopt;
}

}  // namespace nj::app::settings
