#include "app/qt/nightvision.h"

#include <QApplication>

namespace nj::qt {

const std::array<NightColour, 13>& nightColours() {
    static const std::array<NightColour, 13> colours{{
        {"window background", QPalette::Base, QColor(50, 0, 0)},
        {"window frame", QPalette::Shadow, QColor(50, 0, 0)},
        {"button face", QPalette::Button, QColor(50, 0, 0)},
        {"active border", QPalette::Dark, QColor(50, 0, 0)},
        {"active caption", QPalette::Highlight, QColor(200, 0, 0)},
        {"desktop background", QPalette::AlternateBase, QColor(50, 0, 0)},
        {"button text", QPalette::ButtonText, QColor(200, 0, 0)},
        {"caption text", QPalette::HighlightedText, QColor(200, 0, 0)},
        {"menu background", QPalette::Window, QColor(50, 0, 0)},
        {"menu text", QPalette::WindowText, QColor(200, 0, 0)},
        {"window text", QPalette::Text, QColor(200, 0, 0)},
        {"button highlight", QPalette::Light, QColor(100, 0, 0)},
        {"3-D light", QPalette::Midlight, QColor(100, 0, 0)},
    }};
    return colours;
}

void NightVision::switchOn() {
    if (on_) return;
    saved_ = QApplication::palette();
    QPalette night = saved_;
    for (const NightColour& entry : nightColours()) {
        night.setColor(QPalette::Active, entry.role, entry.colour);
        night.setColor(QPalette::Inactive, entry.role, entry.colour);
        // Disabled texts stay darker than enabled ones.
        const bool text = entry.colour.red() >= 200;
        night.setColor(QPalette::Disabled, entry.role, text ? QColor(100, 0, 0) : entry.colour);
    }
    QApplication::setPalette(night);
    on_ = true;
}

void NightVision::switchOff() {
    if (!on_) return;
    QApplication::setPalette(saved_);
    on_ = false;
}

}  // namespace nj::qt
