#pragma once
// The view's drawing records in Qt's terms, for the canvas's painting.
#include <cstdint>

#include <QColor>
#include <QRect>

#include "app/view/viewgeometry.h"

namespace nj::qt {

inline QColor qtColour(std::uint32_t rgb) {
    return QColor::fromRgb(static_cast<QRgb>(rgb));
}

inline QRect qtRect(const app::ViewRect& r) {
    return QRect(r.left, r.top, r.width, r.height);
}

}  // namespace nj::qt
