/*
 * Turns a two-axis FITS image of 8 or 16 bits per pixel, held in memory, into unsigned 16-bit
 * pixels. The header cards are read up to END, the sizes are checked against the data, and each
 * sample is then scaled, rounded and clamped. On false, out is left untouched.
 */
#include "sources/artemis-indi/fitsblob.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

constexpr std::size_t cardSize = 80;
constexpr std::size_t blockSize = 2880;

// The value of a header card as a number; the text after '=' up to a '/'.
double cardNumber(const std::string& card) {
    // The value follows the eight-character key and "= ". Without a '/', find gives npos and
    // substr stops at the end of the card.
    const std::string value = card.substr(10, card.find('/', 10) - 10);
    return std::strtod(value.c_str(), nullptr);
}

}  // namespace

bool readFits16(const std::uint8_t* data, std::size_t size, FitsImage& out) {
    int bitpix = 0, axes = 0;
    long width = 0, height = 0;
    double zero = 0.0, scale = 1.0;
    std::size_t at = 0;
    bool ended = false;
    for (; at + cardSize <= size && !ended; at += cardSize) {
        const std::string card(reinterpret_cast<const char*>(data + at), cardSize);
        const std::string key = card.substr(0, 8);
        if (key == "END     ")
            ended = true;
        else if (key == "BITPIX  ")
            bitpix = static_cast<int>(cardNumber(card));
        else if (key == "NAXIS   ")
            axes = static_cast<int>(cardNumber(card));
        else if (key == "NAXIS1  ")
            width = static_cast<long>(cardNumber(card));
        else if (key == "NAXIS2  ")
            height = static_cast<long>(cardNumber(card));
        else if (key == "BZERO   ")
            zero = cardNumber(card);
        else if (key == "BSCALE  ")
            scale = cardNumber(card);
    }
    if (!ended || axes != 2 || (bitpix != 16 && bitpix != 8) || width <= 0 || height <= 0 ||
        width > 65535 || height > 65535)
        return false;
    // The loop has already stepped past the END card, and pixels begin at the next full block: at
    // 400 gives 2880, and 2880 stays 2880.
    const std::size_t start = (at + blockSize - 1) / blockSize * blockSize;
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const std::size_t bytes = count * static_cast<std::size_t>(bitpix / 8);
    // Testing start first keeps the unsigned subtraction from wrapping.
    if (start > size || size - start < bytes) return false;
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.pixels.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        double raw;
        if (bitpix == 16) {
            // Samples are signed, high byte first. With BZERO 32768, bytes 80 00 give -32768 and
            // end as 0, while 7F FF ends as 65535.
            const auto v =
                static_cast<std::int16_t>((data[start + 2 * i] << 8) | data[start + 2 * i + 1]);
            raw = v;
        } else {
            raw = data[start + i];
        }
        const double value = std::round(raw * scale + zero);
        out.pixels[i] = static_cast<std::uint16_t>(value < 0 ? 0 : value > 65535 ? 65535 : value);
    }
    return true;
}
