/*
 * Converts mount command templates to raw bytes and back. A template has to be split before its
 * pieces are decoded, because an escaped "~" (\7E) would otherwise be taken for a separator.
 */
#include "guiding/mounttemplate.h"

namespace nj::guiding {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

MountMessage decodeMountMessage(std::string_view message) {
    MountMessage bytes;
    bytes.reserve(message.size());
    for (std::size_t i = 0; i < message.size(); ++i) {
        // Both digits must lie inside the message, so a cut-off "T\0" passes through as three
        // plain characters.
        if (message[i] == '\\' && i + 2 < message.size()) {
            const int high = hexValue(message[i + 1]);
            const int low = hexValue(message[i + 2]);
            if (high >= 0 && low >= 0) {
                bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        bytes.push_back(static_cast<std::uint8_t>(message[i]));
    }
    return bytes;
}

// The views point into the caller's text, which must outlive them. An empty template gives one
// empty message, and "a~~b" gives three.
std::vector<std::string_view> splitMountTemplate(std::string_view commandTemplate) {
    std::vector<std::string_view> messages;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tilde = commandTemplate.find('~', start);
        // For the last piece tilde is npos; the count is then larger than what is left, and
        // substr() stops at the end.
        messages.push_back(commandTemplate.substr(start, tilde - start));
        if (tilde == std::string_view::npos) break;
        start = tilde + 1;
    }
    return messages;
}

std::string encodeMountBytes(const MountMessage& bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (const std::uint8_t b : bytes) {
        // Escaping the backslash and "~" as well lets the text be split and decoded back to the
        // same bytes.
        if (b >= 0x20 && b < 0x7F && b != '\\' && b != '~') {
            text += static_cast<char>(b);
        } else {
            text += '\\';
            text += digits[b >> 4];
            text += digits[b & 15];
        }
    }
    return text;
}

}  // namespace nj::guiding
