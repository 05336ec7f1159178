/*
 * Paints the main image area and turns mouse and key events into signals in image coordinates. A
 * redraw request stores a hint and schedules a paint; the paint draws either the splash or the
 * view, which is built up from live video, the rendered picture, dividers, overlays and captions,
 * in that order. Positions and shapes are computed by functions of the app layer from plain input
 * structures, and the code here fills those in and draws the results. Mouse handlers record
 * pointer, press point and button state, which the next paint reads back for the overlays. A timer
 * asks for repaints while the connected source delivers live video.
 */
#include "app/qt/imagecanvas.h"

#include <algorithm>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "app/qt/formdialog.h"
#include "app/view/guidingoverlay.h"
#include "app/view/imagerenderer.h"
#include "app/view/nightjarview.h"
#include "app/view/registrationoverlay.h"
#include "app/view/starmarkeroverlay.h"
#include "app/view/viewlayout.h"
#include "app/view/windowfit.h"
#include "guiding/guidecursor.h"
#include "sources/simulatorsource.h"
#include "sources/v4l2source.h"
#include "sources/wdmsource.h"

namespace nj::qt {

namespace {

// QColor::fromRgb ignores the alpha byte and gives an opaque colour, so a plain 0xRRGGBB value
// such as 0xFFFF00 comes out as solid yellow.
QColor qtColour(std::uint32_t rgb) {
    return QColor::fromRgb(static_cast<QRgb>(rgb));
}

QRect qtRect(const app::ViewRect& r) {
    return QRect(r.left, r.top, r.width, r.height);
}

// The picture as a QImage sharing the pixels (0xFFRRGGBB words).
QImage pictureImage(const app::DisplayPicture& picture) {
    // The QImage refers to the caller's memory without checking its size, so a buffer that is too
    // short gives a null image instead. A 640 x 480 picture needs 307200 words. The cast comes
    // first so that the product is formed in size_t and not in int.
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.pixels.size() < static_cast<std::size_t>(picture.width) * picture.height)
        return {};
    return QImage(reinterpret_cast<const uchar*>(picture.pixels.data()), picture.width,
                  picture.height, picture.width * 4, QImage::Format_RGB32);
}

}  // namespace

// Event filtering and key handling both use this function, so they agree on which keys belong to
// the view. Only Shift, Ctrl and Alt are compared, which ignores the keypad flag, but the match is
// exact: Ctrl+Shift+Z is not Ctrl+Z. On false, viewKey is left unwritten.
bool viewKeyFor(int key, Qt::KeyboardModifiers modifiers, app::ViewKey& viewKey) {
    const Qt::KeyboardModifiers mods =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (key == Qt::Key_Escape && mods == Qt::NoModifier) {
        viewKey = app::ViewKey::escape;
    } else if (key == Qt::Key_X && mods == Qt::AltModifier) {
        viewKey = app::ViewKey::altX;
    } else if (key == Qt::Key_Z && mods == Qt::ControlModifier) {
        viewKey = app::ViewKey::ctrlZ;
    } else if (key == Qt::Key_Backspace && mods == Qt::AltModifier) {
        viewKey = app::ViewKey::altBackspace;
    } else {
        return false;
    }
    return true;
}

ImageCanvas::ImageCanvas(app::CNightjarView& view, QWidget* parent) : QWidget(parent), view_(view) {
    // Qt no longer clears the background before painting, so paintEvent must cover the whole
    // widget itself; its black fill does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, move events would arrive only while a button is held, and the overlays
    // could not follow a free pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setWhatsThis(QStringLiteral(
        "The image window: the live camera picture at the left, the last image at the right."));
    // A starting rate for polling the source; liveVideoTick replaces it with the frame interval
    // once live video runs.
    liveTimer_.setInterval(250);
    connect(&liveTimer_, &QTimer::timeout, this, &ImageCanvas::liveVideoTick);
    liveTimer_.start();
}

// update() merges several requests into one paint, which then uses the hint of the latest. The
// hint is not cleared afterwards, so repaints caused by the timer, the mouse or the window system
// use it again.
void ImageCanvas::redraw(int hint) {
    hint_ = hint;
    update();
}

void ImageCanvas::setSplashCount(int count) {
    splashCount_ = count;
    update();
}

// The position is written even when the result is false; it is then the last place where the
// pointer was seen.
bool ImageCanvas::pointerPosition(QPoint& position) const {
    position = pointer_;
    return pointerInside_;
}

void ImageCanvas::paintEvent(QPaintEvent*) {
    view_.viewDrawn();
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    // The return keeps the view, the welcome text and the window title untouched while the splash
    // is up.
    if (splashCount_ >= 1) {
        paintSplash(painter);
        return;
    }
    paintView(painter);
    if (!view_.image.meta.imageValid) paintWelcome(painter);
    // After every drawing the title is the program's own again, unless a
    // running capture or recording is counting in it.
    if (!view_.capture.running() && !view_.aviCommand.aviCountdownActive)
        window()->setWindowTitle(toQt(view_.display.titleText));
}

// The picture shrinks as the count grows: at 2 the scale is 4 and the target 1100 x 1120, at 8 it
// is 275 x 280, at 16 half of that. A count of 1 leaves the screen black. The offsets 137 and 140
// are about half the size, which centres the target, and 8.0 keeps the division from being an
// integer one.
void ImageCanvas::paintSplash(QPainter& painter) {
    if (splashCount_ < 2 || splash_.isNull()) return;
    const double s = 8.0 / splashCount_;
    const QPoint centre = rect().center();
    const QRect target(centre.x() - static_cast<int>(s * 137),
                       centre.y() - static_cast<int>(s * 140), static_cast<int>(s * 275),
                       static_cast<int>(s * 280));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, splash_);
}

void ImageCanvas::paintWelcome(QPainter& painter) {
    painter.setPen(Qt::yellow);
    const QFontMetrics metrics(font());
    int y = 10;
    for (const QString& line : welcome_) {
        // drawText expects the baseline, while y is the top of the line, so the ascent is added.
        painter.drawText(10, y + metrics.ascent(), line);
        y += metrics.height();
    }
}

void ImageCanvas::paintView(QPainter& painter) {
    const imagefiles::WorkingImage& image = view_.image;
    const int interactionMode = view_.pointer.interactionMode;
    app::ViewLayoutInput input;
    input.clientWidth = width();
    input.imageWidth = image.imageWidth;
    input.imageHeight = image.imageHeight;
    input.interactionMode = interactionMode;
    input.imageCaption = view_.display.imageCaption;
    const sources::FrameSource* source = view_.connectedSource();
    // With no source connected the pointer is null and this is false, so the live video step still
    // runs and finds nothing to draw.
    input.twainSource = source && source->kind() == common::SourceKind::twain;
    input.imageSavingDisabled = app::imageSavingDisabled(view_.captureSettings);
    input.starMarkersShown = view_.starMarkers.shown && image.meta.imageValid;
    const app::ViewLayout layout = app::layoutView(input);

    // The black fills of the drawing order: everything else starts black anyway.
    const bool shown =
        app::renderImage(view_.display, image, view_.calibration, view_.captureSettings, hint_);
    // Drawn before the picture, so that the picture lies on top wherever the two overlap.
    if (!input.twainSource) paintLiveVideo(painter, qtRect(layout.picture));
    // pictureImage only borrows the pixels of the display, which a later rendering may change, so
    // a deep copy is kept. Drawings whose hint does not copy the picture show this saved one
    // again.
    if (shown && app::copiesPicture(hint_))
        lastPicture_ = pictureImage(view_.display.picture).copy();
    if (image.meta.imageValid && !lastPicture_.isNull())
        painter.drawImage(qtRect(layout.picture).topLeft(), lastPicture_);

    painter.setPen(qtColour(app::dividerColour));
    for (const app::ViewLine& line : layout.dividers)
        painter.drawLine(line.x0, line.y0, line.x1, line.y1);
    // The band wipes out what lies beneath it, so it has to come after the pictures and before the
    // overlays and texts.
    if (layout.promptBand) painter.fillRect(qtRect(*layout.promptBand), Qt::black);
    const QFontMetrics metrics(font());
    paintOverlay(painter);
    paintGuiding(painter);
    for (const app::ViewText& text : layout.texts) {
        painter.setPen(qtColour(text.colour));
        painter.drawText(text.x, text.y + metrics.ascent(), toQt(text.text));
    }
}

// The image sits flush with the right edge: a canvas 1000 wide with an image 640 wide gives 360.
// The mouse handlers subtract this, so a press at x = 400 is reported as image column 40. The
// result is negative when the image is wider than the canvas.
int ImageCanvas::imageLeft() const {
    return width() - view_.image.imageWidth;
}

void ImageCanvas::paintOverlay(QPainter& painter) {
    app::OverlayInput input;
    input.interactionMode = view_.pointer.interactionMode;
    input.clientWidth = width();
    input.imageWidth = view_.image.imageWidth;
    input.imageHeight = view_.image.imageHeight;
    input.pointerX = pointer_.x();
    input.pointerY = pointer_.y();
    input.pointerInView = pointerInside_;
    input.pressX = press_.x();
    input.pressY = press_.y();
    input.buttonDown = buttonDown_;
    input.cursorType = view_.alignment.cursorType;
    input.cursorRadius = view_.alignment.cursorRadius;
    input.corrHalfWidth = view_.alignment.corrHalfWidth;
    input.corrHalfHeight = view_.alignment.corrHalfHeight;
    const app::RegistrationOverlay overlay = app::registrationOverlay(input);
    // The mouse cursor is chosen during painting because it depends on the same overlay result.
    // Hiding it takes precedence over the busy cursor.
    setCursor(overlay.hidePointer                       ? Qt::BlankCursor
              : input.interactionMode == host::modeBusy ? Qt::WaitCursor
                                                        : Qt::ArrowCursor);
    if (overlay.band) painter.fillRect(qtRect(*overlay.band), Qt::black);
    painter.save();
    painter.setPen(QPen(qtColour(app::overlayCursorColour), 1));
    painter.setBrush(Qt::NoBrush);
    for (const app::ViewLine& line : overlay.lines)
        painter.drawLine(line.x0, line.y0, line.x1, line.y1);
    // Markers are shifted by imageLeft() to follow the image, and are skipped without a valid
    // image.
    if (view_.image.meta.imageValid)
        for (const app::ViewLine& line : app::starMarkerLines(view_.starMarkers, imageLeft()))
            painter.drawLine(line.x0, line.y0, line.x1, line.y1);
    for (const app::OverlayArc& arc : overlay.arcs) {
        const QRect box(arc.centreX - arc.radius, arc.centreY - arc.radius, 2 * arc.radius,
                        2 * arc.radius);
        // Qt counts arc angles in sixteenths of a degree, so 90 degrees is passed as 1440.
        painter.drawArc(box, arc.startDegrees * 16, arc.spanDegrees * 16);
    }
    // With a one-pixel pen, drawRect covers one pixel more than the given size in each direction;
    // subtracting 1 makes a rectangle of width 10 cover exactly 10 pixels.
    for (const app::ViewRect& r : overlay.rectangles)
        painter.drawRect(r.left, r.top, r.width - 1, r.height - 1);
    if (overlay.face) {
        const app::OverlayFace& f = *overlay.face;
        const QPoint c(f.centreX, f.centreY);
        painter.setPen(Qt::black);
        painter.setBrush(qtColour(app::overlayFaceColour));
        painter.drawEllipse(c, f.radius, f.radius);
        painter.setBrush(Qt::black);
        painter.drawEllipse(c + QPoint(-3, -3), 1, 1);
        painter.drawEllipse(c + QPoint(3, -3), 1, 1);
        painter.setBrush(Qt::NoBrush);
        // The mouth: the lower arc of a small circle smiles, the upper one frowns.
        const QRect mouth =
            f.smiling ? QRect(c.x() - 5, c.y() - 3, 10, 8) : QRect(c.x() - 5, c.y() + 2, 10, 8);
        // Angles run counter-clockwise from three o'clock. From 200 over 140 degrees the arc
        // passes 270, the bottom of the circle; from 20 it passes 90, the top.
        painter.drawArc(mouth, f.smiling ? 200 * 16 : 20 * 16, 140 * 16);
    }
    painter.restore();
}

namespace {

// The newest frame of a video camera showing live video; live says whether it shows any.
template <class Camera>
const sources::VideoFrame* liveFrameOf(Camera& camera, bool& live) {
    // A camera that is not in live mode gives no frame, even if it still holds one.
    live = camera.liveVideo() != sources::LiveVideoMode::none;
    return live ? camera.latestFrame() : nullptr;
}

// Tries the camera types in turn. A null source fails both casts and ends in nullptr, with live
// left as the caller set it.
const sources::VideoFrame* liveCameraFrame(sources::FrameSource* source, bool& live) {
    if (auto* camera = dynamic_cast<sources::V4l2Source*>(source))
        return liveFrameOf(*camera, live);
    if (auto* wdm = dynamic_cast<sources::WdmSource*>(source)) return liveFrameOf(*wdm, live);
    return nullptr;
}

}  // namespace

void ImageCanvas::paintGuiding(QPainter& painter) {
    app::GuidingOverlayInput input;
    input.clientWidth = width();
    input.imageWidth = view_.image.imageWidth;
    const guiding::GuideCursor& cursor = view_.guideCursor;
    input.cursorVisible = cursor.visible;
    input.cursorX = cursor.x;
    input.cursorY = cursor.y;
    input.cursorAngle = cursor.angle;
    input.cursorRadius = view_.alignment.cursorRadius;
    const guiding::GuideState& guide = view_.autoguider.state;
    input.guidingShown = guide.autoguideOn && view_.capture.running() && guide.reference;
    // The reference can be absent, and reading its centre is allowed only when it is there.
    // guidingShown is false in that case too.
    if (guide.reference) {
        input.guideRefX = guide.reference->centreX;
        input.guideRefY = guide.reference->centreY;
    }
    input.lastGuideDx = guide.lastGuideDx;
    input.lastGuideDy = guide.lastGuideDy;
    const app::GuidingOverlay overlay = app::guidingOverlay(input);
    painter.save();
    painter.setBrush(Qt::NoBrush);
    const auto colour = [](const std::array<int, 3>& c) { return QColor(c[0], c[1], c[2]); };
    painter.setPen(QPen(colour(guiding::guideCursorColour), 1));
    for (const app::OverlayCircle& ring : overlay.cursorRings)
        painter.drawEllipse(QPoint(ring.centreX, ring.centreY), ring.radius, ring.radius);
    for (const app::ViewLine& line : overlay.cursorArms)
        painter.drawLine(line.x0, line.y0, line.x1, line.y1);
    painter.setPen(QPen(colour(app::guideReferenceColour), 1));
    for (const app::ViewRect& r : overlay.referenceSquares)
        painter.drawRect(r.left, r.top, r.width - 1, r.height - 1);
    painter.setPen(QPen(colour(app::guideFoundColour), 1));
    for (const app::ViewRect& r : overlay.foundSquares)
        painter.drawRect(r.left, r.top, r.width - 1, r.height - 1);
    painter.restore();
}

void ImageCanvas::paintLiveVideo(QPainter& painter, const QRect& picture) {
    QImage video;
    bool live = false;
    sources::FrameSource* source = view_.connectedSource();
    if (auto* simulator = dynamic_cast<sources::SimulatorSource*>(source)) {
        // Live video shows the sky as it is now; otherwise the last frame grabbed stands in.
        live = simulator->liveVideo() != sources::LiveVideoMode::none;
        if (live) simulator->latestFrame();
        const sources::SkyFrame& frame = live ? simulator->liveFrame() : simulator->lastFrame();
        // The frame is wrapped without a copy, so its buffer must hold three bytes for each pixel;
        // a frame that is empty or too short ends the drawing here.
        if (frame.width <= 0 || frame.height <= 0 ||
            frame.topDownBgr.size() < static_cast<std::size_t>(frame.width) * frame.height * 3)
            return;
        // The row length is passed explicitly because rows are packed, while QImage would
        // otherwise assume rows padded to four bytes: 5 pixels take 15 bytes, not 16.
        video = QImage(frame.topDownBgr.data(), frame.width, frame.height, frame.width * 3,
                       QImage::Format_BGR888);
    } else if (const sources::VideoFrame* frame = liveCameraFrame(source, live)) {
        if (frame->empty()) return;
        // A 24-bit frame gives 3 bytes a pixel and is read as BGR; an 8-bit frame gives 1 and is
        // read as greyscale.
        const int bytes = frame->bitsPerPixel / 8;
        video = QImage(frame->pixels.data(), frame->width, frame->height, frame->width * bytes,
                       bytes == 3 ? QImage::Format_BGR888 : QImage::Format_Grayscale8);
    } else {
        return;
    }
    const QSize desktop = screen() ? screen()->availableSize() : QSize(width(), height());
    const app::ViewRect area = app::liveVideoRect(width(), picture.width(), picture.height(),
                                                  desktop.width(), desktop.height(), live);
    painter.save();
    // The video is drawn at its own size from the corner of the area, so clipping keeps a larger
    // frame from spilling over the rest of the canvas.
    painter.setClipRect(qtRect(area));
    painter.drawImage(QPoint(area.left, area.top), video);
    painter.restore();
}

// While a camera shows live video, the canvas repaints at its frame interval.
void ImageCanvas::liveVideoTick() {
    sources::FrameSource* source = view_.connectedSource();
    int intervalMs = 0;
    if (auto* camera = dynamic_cast<sources::V4l2Source*>(source))
        intervalMs = camera->liveFrameIntervalMs();
    else if (auto* wdm = dynamic_cast<sources::WdmSource*>(source))
        intervalMs = wdm->liveFrameIntervalMs();
    else if (auto* simulator = dynamic_cast<sources::SimulatorSource*>(source))
        intervalMs = simulator->liveFrameIntervalMs();
    // No repaint is needed, but the timer goes on at its present rate, so live video started later
    // is noticed at a following tick.
    if (intervalMs <= 0) return;
    // The floor of 20 ms limits repaints to about 50 a second; a source that reports 10 ms still
    // gets 20.
    liveTimer_.setInterval(std::max(20, intervalMs));
    update();
}

void ImageCanvas::mouseMoveEvent(QMouseEvent* event) {
    pointer_ = event->position().toPoint();
    pointerInside_ = true;
    emit pointerMoved();
    // The guide cursor turns or grows with sideways moves while it waits.
    const int mode = view_.pointer.interactionMode;
    if (mode == host::modeRotateGuideCursor || mode == host::modeScaleGuideCursor)
        guiding::guideCursorMouseMoved(view_.guideCursor, view_.alignment.cursorRadius, mode,
                                       pointer_.x());
    // The overlays follow the pointer while something waits for it.
    if (view_.pointer.interactionMode >= host::modePickFeature) update();
}

void ImageCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    press_ = event->position().toPoint();
    buttonDown_ = true;
    // A press to the left of the image gives a negative x, so receivers must check the range
    // themselves.
    emit imagePressed(press_.x() - imageLeft(), press_.y());
}

void ImageCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    buttonDown_ = false;
    const QPoint at = event->position().toPoint();
    emit imageReleased(at.x() - imageLeft(), at.y());
    // The overlays depend on buttonDown_, so the release has to be followed by a repaint.
    update();
}

void ImageCanvas::leaveEvent(QEvent*) {
    pointerInside_ = false;
    emit pointerMoved();
}

bool ImageCanvas::event(QEvent* event) {
    // These keys belong to the view even where a menu mnemonic or a standard
    // shortcut would take them (Alt+X is also the External menu).
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        app::ViewKey viewKey;
        if (viewKeyFor(key->key(), key->modifiers(), viewKey)) {
            // Accepting a ShortcutOverride tells Qt to deliver the key as an ordinary press
            // instead of firing a shortcut; keyPressEvent then handles it.
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void ImageCanvas::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F8 || event->key() == Qt::Key_F9) {
        emit pointerKey(event->key() == Qt::Key_F8 ? host::PointerAnswer::accept
                                                   : host::PointerAnswer::reject);
        return;
    }
    app::ViewKey viewKey;
    if (viewKeyFor(event->key(), event->modifiers(), viewKey)) {
        // Escape sends two signals: first the answer that cancels a pointer wait, then the key
        // itself for the view. F8 and F9 above send only an answer.
        if (viewKey == app::ViewKey::escape) emit pointerKey(host::PointerAnswer::cancelled);
        emit keyForView(viewKey);
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace nj::qt
