/*
 * Copies pixels between host::ClipboardBitmap and QImage, one row at a time from the top. Both
 * directions treat the bitmap's bytes as tightly packed rows with no padding at the end, and both
 * work on Format_RGB32, whose scan lines can be read and written as QRgb values.
 */
#include "app/qt/clipboardimage.h"

#include <cstring>

namespace nj::qt {

QImage toQImage(const host::ClipboardBitmap& bitmap) {
    const int w = bitmap.width;
    const int h = bitmap.height;
    const int bytesPerPixel = bitmap.bitsPerPixel / 8;
    if (w <= 0 || h <= 0 || bitmap.bitsPerPixel % 8 != 0 || bytesPerPixel < 1 || bytesPerPixel > 4)
        return {};
    const std::size_t rowBytes = static_cast<std::size_t>(w) * bytesPerPixel;
    // Only a buffer that is too short is refused; extra bytes are ignored. A 3x2 bitmap at 24 bits
    // needs 9 * 2 = 18 bytes.
    if (bitmap.bits.size() < rowBytes * static_cast<std::size_t>(h)) return {};
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* from = bitmap.bits.data() + rowBytes * y;
        auto* to = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x, from += bytesPerPixel) {
            switch (bytesPerPixel) {
                case 1:
                    to[x] = qRgb(from[0], from[0], from[0]);
                    break;
                case 2: {
                    // Low byte first: bytes 0x00 0x7C give 0x7C00, so red is 31 << 3 = 248 and
                    // green and blue are 0.
                    const int v = from[0] | (from[1] << 8);
                    to[x] = qRgb(((v >> 10) & 31) << 3, ((v >> 5) & 31) << 3, (v & 31) << 3);
                    break;
                }
                default:
                    to[x] = qRgb(from[2], from[1], from[0]);
            }
        }
    }
    return image;
}

host::ClipboardBitmap fromQImage(const QImage& image) {
    host::ClipboardBitmap bitmap;
    if (image.isNull()) return bitmap;
    // Whatever the source format, the scan lines now hold 32-bit pixels, which the QRgb cast below
    // depends on.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    bitmap.width = rgb.width();
    bitmap.height = rgb.height();
    bitmap.bitsPerPixel = 24;
    bitmap.bits.resize(static_cast<std::size_t>(bitmap.width) * bitmap.height * 3);
    std::uint8_t* to = bitmap.bits.data();
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            *to++ = static_cast<std::uint8_t>(qBlue(from[x]));
            *to++ = static_cast<std::uint8_t>(qGreen(from[x]));
            *to++ = static_cast<std::uint8_t>(qRed(from[x]));
        }
    }
    return bitmap;
}

}  // namespace nj::qt
