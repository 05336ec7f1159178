#include "app/qt/nightvision.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOption>

namespace nj::qt {

const std::array<NightColour, 13>& nightColours() {
    static const std::array<NightColour, 13> colours{{
        {"window background", QPalette::Base, QColor(50, 0, 0)},
        {"window frame", QPalette::Shadow, QColor(50, 0, 0)},
        {"button face", QPalette::Button, QColor(50, 0, 0)},
        {"active border", QPalette::Dark, QColor(50, 0, 0)},
        // A highlighted menu item or selection must stay readable: a dark red
        // band under a brighter red text.
        {"active caption", QPalette::Highlight, QColor(110, 0, 0)},
        {"desktop background", QPalette::AlternateBase, QColor(50, 0, 0)},
        {"button text", QPalette::ButtonText, QColor(200, 0, 0)},
        {"caption text", QPalette::HighlightedText, QColor(255, 70, 70)},
        {"menu background", QPalette::Window, QColor(50, 0, 0)},
        {"menu text", QPalette::WindowText, QColor(200, 0, 0)},
        {"window text", QPalette::Text, QColor(200, 0, 0)},
        {"button highlight", QPalette::Light, QColor(100, 0, 0)},
        {"3-D light", QPalette::Midlight, QColor(100, 0, 0)},
    }};
    return colours;
}

namespace {

// Styles draw the outline of an empty check box or radio button from the
// window colour, which night vision makes nearly as dark as the box itself:
// while night vision is on, the outline is drawn again in the text colour.
class NightIndicatorStyle : public QProxyStyle {
  public:
    using QProxyStyle::QProxyStyle;
    bool active = false;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        if (!active || (element != PE_IndicatorCheckBox && element != PE_IndicatorRadioButton))
            return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(QPen(option->palette.color(QPalette::WindowText), 1));
        painter->setBrush(Qt::NoBrush);
        const QRectF outline = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
        if (element == PE_IndicatorRadioButton) {
            painter->drawEllipse(outline);
        } else {
            painter->drawRect(outline);
        }
        painter->restore();
    }
};

// Installed once, when night vision is first used; idle while it is off.
NightIndicatorStyle* indicatorStyle() {
    static QPointer<NightIndicatorStyle> style;
    if (!style) {
        style = new NightIndicatorStyle(QApplication::style()->name());
        QApplication::setStyle(style);
    }
    return style;
}

}  // namespace

void NightVision::switchOn() {
    if (on_) return;
    indicatorStyle()->active = true;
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
    indicatorStyle()->active = false;
    on_ = false;
}

}  // namespace nj::qt
