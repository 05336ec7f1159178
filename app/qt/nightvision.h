#pragma once
// Night-vision colours: thirteen colour roles of the whole application turned
// to dark reds, and the colours from before restored when switched off.
#include <QColor>
#include <QPalette>
#include <array>

namespace nj::qt {

struct NightColour {
    const char* element;  // the desktop element the role stands for
    QPalette::ColorRole role;
    QColor colour;
};

const std::array<NightColour, 13>& nightColours();

class NightVision {
  public:
    bool on() const { return on_; }
    // Remembers the application palette and applies the night colours.
    void switchOn();
    // Restores the remembered palette.
    void switchOff();
    void toggle() { on_ ? switchOff() : switchOn(); }

  private:
    bool on_ = false;
    QPalette saved_;
};

}  // namespace nj::qt
