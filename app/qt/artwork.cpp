/*
 * Paints the pictures with QPainter at run time, so no image files are needed. The splash is built
 * from back to front, each layer covering the one before, and the program icon is drawn afresh for
 * each size instead of being scaled. Both share birdPath, which gives an outline in proportion to
 * the wing span. Toolbar icons are chosen by name on a fixed 32 x 32 canvas.
 */
#include "app/qt/artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>

namespace nj::qt {

namespace {

// The fixed seed gives the same sky at each start. Expects the caller to have switched the pen
// off, and leaves the brush changed.
void drawStars(QPainter& painter, const QRect& area, int count, quint32 seed) {
    QRandomGenerator random(seed);
    for (int i = 0; i < count; ++i) {
        const double x = area.left() + random.bounded(area.width());
        const double y = area.top() + random.bounded(area.height());
        // bounded(136) yields 0..135, so brightness runs from 120 to 255. Blue gets 30 more,
        // capped: 240 becomes 255.
        const int brightness = 120 + random.bounded(136);
        // About 8 stars in 100 get the larger radius.
        const double radius = random.bounded(100) < 8 ? 1.4 : 0.7;
        painter.setBrush(QColor(brightness, brightness, std::min(255, brightness + 30)));
        painter.drawEllipse(QPointF(x, y), radius, radius);
    }
}

// A nightjar in flight: long pointed wings and a long tail, in silhouette.
QPainterPath birdPath(double cx, double cy, double span) {
    // All offsets are fractions of half the span, with y growing downwards. Span 120 around x 110
    // gives s = 60 and wing tips at 50 and 170.
    const double s = span / 2;
    QPainterPath bird;
    bird.moveTo(cx, cy);
    bird.cubicTo(cx - 0.3 * s, cy - 0.25 * s, cx - 0.7 * s, cy - 0.35 * s, cx - s, cy - 0.15 * s);
    bird.cubicTo(cx - 0.65 * s, cy - 0.12 * s, cx - 0.35 * s, cy + 0.02 * s, cx - 0.1 * s,
                 cy + 0.12 * s);
    bird.lineTo(cx - 0.12 * s, cy + 0.55 * s);
    bird.lineTo(cx, cy + 0.45 * s);
    bird.lineTo(cx + 0.12 * s, cy + 0.55 * s);
    bird.lineTo(cx + 0.1 * s, cy + 0.12 * s);
    // The right wing repeats the left one's offsets mirrored and in reverse order, so that the
    // outline ends where it began.
    bird.cubicTo(cx + 0.35 * s, cy + 0.02 * s, cx + 0.65 * s, cy - 0.12 * s, cx + s, cy - 0.15 * s);
    bird.cubicTo(cx + 0.7 * s, cy - 0.35 * s, cx + 0.3 * s, cy - 0.25 * s, cx, cy);
    bird.addEllipse(QPointF(cx, cy - 0.04 * s), 0.07 * s, 0.07 * s);
    return bird;
}

QPixmap iconPixmap(const std::string& name) {
    QPixmap pixmap(32, 32);
    // A new pixmap has undefined contents. An unknown name matches no branch below and gives this
    // blank picture.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(40, 60, 110);
    p.setPen(QPen(ink, 2));
    if (name == "setup") {
        p.setBrush(QColor(230, 235, 245));
        p.drawRoundedRect(5, 4, 22, 24, 3, 3);
        for (int y : {11, 17, 23}) p.drawLine(10, y, 22, y);
    } else if (name == "start") {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(200, 30, 30));
        p.drawEllipse(QPointF(16, 16), 11, 11);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(16, 16), 4, 4);
    } else if (name == "preview") {
        p.setBrush(QColor(230, 235, 245));
        p.drawRoundedRect(3, 9, 19, 15, 2, 2);
        p.setBrush(ink);
        p.drawPolygon(
            QPolygonF({QPointF(22, 14), QPointF(29, 10), QPointF(29, 23), QPointF(22, 19)}));
    } else if (name == "port") {
        p.setBrush(QColor(230, 235, 245));
        p.drawPolygon(
            QPolygonF({QPointF(3, 10), QPointF(29, 10), QPointF(25, 22), QPointF(7, 22)}));
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        // Five holes above and four below, the lower row shifted by half the spacing of 4.
        for (int x = 8; x <= 24; x += 4) p.drawEllipse(QPointF(x, 14), 1.3, 1.3);
        for (int x = 10; x <= 22; x += 4) p.drawEllipse(QPointF(x, 18.5), 1.3, 1.3);
    } else if (name == "quick") {
        p.setBrush(QColor(230, 235, 245));
        p.drawRoundedRect(6, 3, 20, 26, 3, 3);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col) p.drawRect(10 + col * 5, 9 + row * 6, 3, 3);
    } else if (name == "about") {
        p.setBrush(QColor(40, 90, 180));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(16, 16), 12, 12);
        p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(16, 14, 16, 23);
        p.drawPoint(16, 9);
    } else if (name == "contexthelp") {
        p.setPen(QPen(ink, 2));
        p.drawLine(5, 4, 5, 22);
        p.drawLine(5, 22, 10, 17);
        p.drawLine(10, 17, 15, 17);
        p.drawLine(5, 4, 15, 17);
        QFont font = p.font();
        font.setBold(true);
        font.setPixelSize(17);
        p.setFont(font);
        p.drawText(QRect(15, 6, 16, 22), Qt::AlignCenter, QStringLiteral("?"));
    }
    return pixmap;
}

}  // namespace

QImage splashPicture() {
    QImage picture(splashWidth, splashHeight, QImage::Format_RGB32);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, splashHeight);
    sky.setColorAt(0.0, QColor(4, 6, 24));
    sky.setColorAt(0.7, QColor(16, 26, 70));
    sky.setColorAt(1.0, QColor(60, 40, 70));
    // Covers the whole picture, whose pixels start out undefined.
    painter.fillRect(picture.rect(), sky);
    painter.setPen(Qt::NoPen);
    drawStars(painter, QRect(0, 0, splashWidth, 200), 140, 1859);
    painter.setBrush(QColor(240, 232, 200));
    painter.drawEllipse(QPointF(212, 56), 22, 22);
    // A second disc in a dark sky colour, shifted right and up, cuts the pale one down to a
    // crescent.
    painter.setBrush(QColor(8, 12, 40));
    painter.drawEllipse(QPointF(222, 50), 20, 20);
    painter.setBrush(QColor(10, 10, 14));
    painter.drawPath(birdPath(110, 120, 120));
    QPainterPath hills;
    // The figures 275 and 280 repeat splashWidth and splashHeight, and must change with them.
    // Filling closes the shape along the left edge.
    hills.moveTo(0, 232);
    hills.cubicTo(70, 205, 140, 240, 275, 215);
    hills.lineTo(275, 280);
    hills.lineTo(0, 280);
    painter.drawPath(hills);
    // Text is drawn with the pen, which has been off since the sky, so it needs a colour again.
    painter.setPen(QColor(235, 215, 150));
    QFont title = painter.font();
    title.setPixelSize(30);
    title.setBold(true);
    painter.setFont(title);
    painter.drawText(QRect(0, 228, splashWidth, 34), Qt::AlignCenter, QStringLiteral("Nightjar"));
    QFont small = painter.font();
    small.setPixelSize(11);
    small.setBold(false);
    painter.setFont(small);
    painter.setPen(QColor(190, 190, 210));
    painter.drawText(QRect(0, 258, splashWidth, 18), Qt::AlignCenter,
                     QStringLiteral("image capture for the telescope  -  %1")
                         .arg(QString::fromLatin1(versionText)));
    return picture;
}

QIcon programIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(16, 26, 70));
        // Measures scale with size: at 32 the corner radius is 5.3 and the bird spans 25.6 pixels.
        p.drawRoundedRect(QRectF(0, 0, size, size), size / 6.0, size / 6.0);
        p.setBrush(QColor(240, 232, 200));
        p.drawEllipse(QPointF(size * 0.74, size * 0.26), size * 0.12, size * 0.12);
        p.setBrush(QColor(235, 215, 150));
        p.drawPath(birdPath(size * 0.45, size * 0.5, size * 0.8));
        icon.addPixmap(pixmap);
    }
    return icon;
}

QIcon toolbarIcon(const std::string& name) {
    return QIcon(iconPixmap(name));
}

}  // namespace nj::qt
