#pragma once
// The pictures the program draws for itself: the start-up splash
// (275 x 280), the program icon and the toolbar icons.
#include <QIcon>
#include <QImage>
#include <string>

namespace nj::qt {

inline constexpr int splashWidth = 275;
inline constexpr int splashHeight = 280;
inline constexpr const char* versionText = "3.5.2";

QImage splashPicture();
QIcon programIcon();
// The toolbar picture for a short icon name of the toolbar table.
QIcon toolbarIcon(const std::string& name);

}  // namespace nj::qt
