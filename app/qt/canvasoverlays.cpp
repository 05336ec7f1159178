// What the canvas draws over the picture: the overlays of the pointer
// modes, the guiding marks, and the live video of the connected camera.
#include <algorithm>
#include <array>
#include <functional>

#include <QPainter>
#include <QScreen>

#include "app/qt/canvasdrawing.h"
#include "app/qt/imagecanvas.h"
#include "app/view/guidingoverlay.h"
#include "app/view/nightdisplay.h"
#include "app/view/nightjarview.h"
#include "app/view/registrationoverlay.h"
#include "app/view/starmarkeroverlay.h"
#include "app/view/windowfit.h"
#include "guiding/guidecursor.h"
#include "sources/liveframes.h"

namespace nj::qt {

// Gathers pointer, image and alignment state into one input, lets registrationOverlay work out the
// shapes, and then draws them through the placement's mapping. Painting also sets the mouse
// cursor, so the cursor follows the mode only as often as the canvas repaints.
void ImageCanvas::paintOverlay(QPainter& painter, const app::ImagePlacement& place) {
    // The overlay is worked out in image pixels and drawn where the view
    // shows them.
    app::OverlayInput input;
    const imagefiles::WorkingImage& image = shell_.image();
    input.interactionMode = shell_.interactionMode();
    // The overlay is computed in image pixels, so the image's width stands in for the width of the
    // view.
    input.clientWidth = image.imageWidth;
    input.imageWidth = image.imageWidth;
    input.imageHeight = image.imageHeight;
    // The pointer and press positions arrive in view pixels and are mapped back, so that they
    // share the image's coordinates with everything else in the input.
    input.pointerX = place.imageX(pointer_.x());
    input.pointerY = place.imageY(pointer_.y());
    input.pointerInView = pointerInside_;
    input.pressX = place.imageX(press_.x());
    input.pressY = place.imageY(press_.y());
    input.buttonDown = buttonDown_;
    const stacking::AlignmentSettings& alignment = shell_.alignment();
    input.cursorType = alignment.cursorType;
    input.cursorRadius = alignment.cursorRadius;
    input.corrHalfWidth = alignment.corrHalfWidth;
    input.corrHalfHeight = alignment.corrHalfHeight;
    const app::RegistrationOverlay overlay = app::registrationOverlay(input);
    // Hiding the pointer takes precedence over the wait cursor of the busy mode.
    setCursor(overlay.hidePointer                       ? Qt::BlankCursor
              : input.interactionMode == host::modeBusy ? Qt::WaitCursor
                                                        : Qt::ArrowCursor);
    const auto point = [&](int x, int y) { return QPoint(place.viewX(x), place.viewY(y)); };
    // QRect built from two points includes both corners, hence the - 1: left 10 and width 5 give
    // corners 10 and 14. Mapping the corners, not the width, keeps the rectangle in line with the
    // pixels it marks.
    const auto rect = [&](const app::ViewRect& r) {
        return QRect(point(r.left, r.top), point(r.left + r.width - 1, r.top + r.height - 1));
    };
    // A radius is scaled with the picture only if its centre lies inside the image. Around a
    // centre outside it, the radius stays in view pixels.
    const auto radius = [&](int x, int y, int r) {
        return x >= 0 && x < input.imageWidth && y >= 0 && y < input.imageHeight
                   ? place.viewLength(r)
                   : r;
    };
    painter.save();
    // Keeps the marks off the strip left of the picture.
    painter.setClipRect(QRect(place.left, 0, width() - place.left, height()));
    // Filled first, since the band is solid black and would cover lines drawn before it.
    if (overlay.band) {
        const QRect band = rect(*overlay.band);
        painter.fillRect(band.adjusted(0, 0, 1, 1), Qt::black);
    }
    painter.setPen(QPen(qtColour(app::viewColour(app::overlayCursorColour, nightVision())), 1));
    painter.setBrush(Qt::NoBrush);
    for (const app::ViewLine& line : overlay.lines)
        painter.drawLine(point(line.x0, line.y0), point(line.x1, line.y1));
    if (image.meta.imageValid)
        for (const app::ViewLine& line : app::starMarkerLines(shell_.starMarkers(), 0))
            painter.drawLine(point(line.x0, line.y0), point(line.x1, line.y1));
    for (const app::OverlayArc& arc : overlay.arcs) {
        const int r = radius(arc.centreX, arc.centreY, arc.radius);
        const QPoint c = point(arc.centreX, arc.centreY);
        // QPainter counts angles in sixteenths of a degree, so 90 degrees is passed as 1440.
        painter.drawArc(QRect(c.x() - r, c.y() - r, 2 * r, 2 * r), arc.startDegrees * 16,
                        arc.spanDegrees * 16);
    }
    for (const app::ViewRect& r : overlay.rectangles) {
        const QRect box = rect(r);
        // A one pixel pen draws an outline one pixel larger than the given size. A box 5 pixels
        // wide is passed as 4 and so covers exactly 5.
        painter.drawRect(box.left(), box.top(), box.width() - 1, box.height() - 1);
    }
    // Only the centre of the face follows the picture; its radius, eyes and mouth are in view
    // pixels and keep their size at any zoom. It comes last, so that it lies on top of the other
    // marks.
    if (overlay.face) {
        const app::OverlayFace& f = *overlay.face;
        const QPoint c = point(f.centreX, f.centreY);
        painter.setPen(Qt::black);
        painter.setBrush(qtColour(app::viewColour(app::overlayFaceColour, nightVision())));
        painter.drawEllipse(c, f.radius, f.radius);
        painter.setBrush(Qt::black);
        painter.drawEllipse(c + QPoint(-3, -3), 1, 1);
        painter.drawEllipse(c + QPoint(3, -3), 1, 1);
        painter.setBrush(Qt::NoBrush);
        // The mouth: the lower arc of a small circle smiles, the upper one frowns.
        const QRect mouth =
            f.smiling ? QRect(c.x() - 5, c.y() - 3, 10, 8) : QRect(c.x() - 5, c.y() + 2, 10, 8);
        // Angles run anticlockwise from three o'clock: 200 to 340 degrees passes through the
        // bottom of the circle, 20 to 160 through the top.
        painter.drawArc(mouth, f.smiling ? 200 * 16 : 20 * 16, 140 * 16);
    }
    painter.restore();
}

void ImageCanvas::paintGuiding(QPainter& painter, const app::ImagePlacement& place) {
    // With the image shown whole at 1:1 the overlay is in view pixels as it
    // is; otherwise it is worked out in image pixels (its copy over the live
    // video stays in view pixels).
    const bool plain = place.identity();
    app::GuidingOverlayInput input;
    input.clientWidth = plain ? width() : shell_.image().imageWidth;
    input.imageWidth = shell_.image().imageWidth;
    const guiding::GuideCursor& cursor = shell_.guideCursor();
    input.cursorVisible = cursor.visible;
    input.cursorX = cursor.x;
    input.cursorY = cursor.y;
    input.cursorAngle = cursor.angle;
    input.cursorRadius = shell_.alignment().cursorRadius;
    const guiding::GuideState& guide = shell_.guiding();
    // The guiding marks need all three: autoguiding on, a capture running and a reference star.
    // The reference position below is read only when there is one.
    input.guidingShown = guide.autoguideOn && shell_.captureRunning() && guide.reference;
    if (guide.reference) {
        input.guideRefX = guide.reference->centreX;
        input.guideRefY = guide.reference->centreY;
    }
    input.lastGuideDx = guide.lastGuideDx;
    input.lastGuideDy = guide.lastGuideDy;
    const app::GuidingOverlay overlay = app::guidingOverlay(input);
    const auto point = [&](int x, int y) {
        return plain ? QPoint(x, y) : QPoint(place.viewX(x), place.viewY(y));
    };
    // The size is the distance between the corner pixels, one less than the pixel count, because
    // the pen adds the last pixel. At 1:1, left 10 and width 21 give a size of 20 and an outline
    // from 10 to 30.
    const auto square = [&](const app::ViewRect& r) {
        const QPoint a = point(r.left, r.top);
        const QPoint b = point(r.left + r.width - 1, r.top + r.height - 1);
        return QRect(a, QSize(b.x() - a.x(), b.y() - a.y()));
    };
    const auto colour = [](const std::array<int, 3>& c) { return QColor(c[0], c[1], c[2]); };
    // Takes the mapping as a parameter so that the same cursor can be drawn in view pixels and in
    // mapped image pixels. The scaled flag must match the mapping, or rings and arms would
    // disagree in size.
    const auto drawCursor = [&](const std::function<QPoint(int, int)>& at, bool scaled) {
        for (const app::OverlayCircle& ring : overlay.cursorRings) {
            const int r = scaled ? place.viewLength(ring.radius) : ring.radius;
            painter.drawEllipse(at(ring.centreX, ring.centreY), r, r);
        }
        for (const app::ViewLine& line : overlay.cursorArms)
            painter.drawLine(at(line.x0, line.y0), at(line.x1, line.y1));
    };
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colour(guiding::guideCursorColour), 1));
    if (plain) {
        drawCursor(point, false);
    } else {
        // The cursor is drawn twice: unscaled in the strip left of the picture, then mapped and
        // scaled over the picture. The clip keeps each copy on its own side.
        painter.setClipRect(QRect(0, 0, place.left, height()));
        drawCursor([](int x, int y) { return QPoint(x, y); }, false);
        // This clip stays in force for the squares below as well, which therefore appear over the
        // picture only.
        painter.setClipRect(QRect(place.left, 0, width() - place.left, height()));
        drawCursor(point, true);
    }
    painter.setPen(QPen(colour(app::guideReferenceColour), 1));
    for (const app::ViewRect& r : overlay.referenceSquares) painter.drawRect(square(r));
    painter.setPen(QPen(colour(app::guideFoundColour), 1));
    for (const app::ViewRect& r : overlay.foundSquares) painter.drawRect(square(r));
    painter.restore();
}

// Does nothing without a connected source, without live frames from it, or without pixels to show.
// A picture is drawn even when the live mode is none; the mode only affects the area it gets.
void ImageCanvas::paintLiveVideo(QPainter& painter, const QRect& picture) {
    sources::FrameSource* source = view_.connectedSource();
    sources::LiveFrames* frames = source ? source->liveFrames() : nullptr;
    if (!frames) return;
    const bool live = frames->liveVideo() != sources::LiveVideoMode::none;
    const sources::LivePicture shown = frames->livePicture();
    if (!shown.pixels) return;
    // QImage uses the source's buffer without copying it, so the pixels must stay valid until
    // drawImage returns. The row length is passed because QImage would otherwise expect rows
    // padded to 4 bytes: 641 pixels of 3 bytes take 1923 bytes, not 1924.
    const QImage video(
        shown.pixels, shown.width, shown.height, shown.width * shown.bytesPerPixel,
        shown.bytesPerPixel == 3 ? QImage::Format_BGR888 : QImage::Format_Grayscale8);
    // Without a screen the canvas's own size serves as the desktop size.
    const QSize desktop = screen() ? screen()->availableSize() : QSize(width(), height());
    const app::ViewRect area = app::liveVideoRect(width(), picture.width(), picture.height(),
                                                  desktop.width(), desktop.height(), live);
    painter.save();
    painter.setClipRect(qtRect(area));
    // Drawn at its own size from the top left corner of the area; what does not fit is cut off by
    // the clip, not scaled down.
    painter.drawImage(QPoint(area.left, area.top), video);
    painter.restore();
}

// While a camera shows live video, the canvas repaints at its frame interval.
void ImageCanvas::liveVideoTick() {
    sources::FrameSource* source = view_.connectedSource();
    sources::LiveFrames* frames = source ? source->liveFrames() : nullptr;
    const int intervalMs = frames ? frames->liveFrameIntervalMs() : 0;
    // Without live frames or a positive interval there is no repaint, and the timer keeps the
    // interval it had.
    if (intervalMs <= 0) return;
    // At least 20 ms apart, at most 50 repaints a second: an interval of 5 becomes 20, while 40
    // stays 40.
    liveTimer_.setInterval(std::max(20, intervalMs));
    update();
}

}  // namespace nj::qt
