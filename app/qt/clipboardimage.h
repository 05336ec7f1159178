#pragma once
// Bitmaps between the program's clipboard form and QImage.
#include <QImage>

#include "host/clipboard.h"

namespace nj::qt {

// 8 (grey), 16 (5-5-5), 24 and 32-bit bitmaps; a null image for anything else.
QImage toQImage(const host::ClipboardBitmap& bitmap);
// Always a 24-bit bitmap (blue, green, red bytes), rows top first.
host::ClipboardBitmap fromQImage(const QImage& image);

}  // namespace nj::qt
