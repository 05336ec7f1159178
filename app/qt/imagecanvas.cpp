/*
 * Draws the image area and turns mouse, wheel and key input into zooming, scrolling and signals.
 * Requests such as redraw() or scrollTo() store state and call update(); the drawing happens in
 * paintEvent(), which has the view render, lays out the area and paints it in a fixed order.
 * Zooming, scrolling, panning and hit testing go through viewport_, from which placement() works
 * out where the image sits, so they agree with what is painted. Painting in turn writes the
 * placement's scroll position back to viewport_ and the scroll bars.
 */
#include "app/qt/imagecanvas.h"

#include <algorithm>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>

#include "app/qt/canvasdrawing.h"
#include "app/qt/formdialog.h"
#include "app/view/guidingoverlay.h"
#include "app/view/imagerenderer.h"
#include "app/view/nightdisplay.h"
#include "app/view/nightjarview.h"
#include "app/view/registrationoverlay.h"
#include "app/view/starmarkeroverlay.h"
#include "app/view/viewlayout.h"
#include "app/view/windowfit.h"
#include "guiding/guidecursor.h"
#include "sources/liveframes.h"

namespace nj::qt {

namespace {

// The red-only copy of a picture shown under night vision.
QImage nightPicture(const QImage& picture) {
    // The conversion may share pixels with the source when the format already matches; the
    // non-const scanLine() detaches first, so recolouring leaves the original unchanged.
    QImage red = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < red.height(); ++y)
        app::toNightPicture(reinterpret_cast<std::uint32_t*>(red.scanLine(y)),
                            static_cast<std::size_t>(red.width()));
    return red;
}

// The picture as a QImage sharing the pixels (0xFFRRGGBB words).
QImage pictureImage(const app::DisplayPicture& picture) {
    // A buffer too short for its stated size gives a null image, since QImage would read past its
    // end: 640 by 480 needs 307200 words.
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.pixels.size() < static_cast<std::size_t>(picture.width) * picture.height)
        return {};
    // QImage neither copies nor owns these pixels, so a result that is kept must be copied while
    // the buffer is unchanged.
    return QImage(reinterpret_cast<const uchar*>(picture.pixels.data()), picture.width,
                  picture.height, picture.width * 4, QImage::Format_RGB32);
}

}  // namespace

bool viewKeyFor(int key, Qt::KeyboardModifiers modifiers, app::ViewKey& viewKey) {
    // Keypad and Meta bits are dropped before comparing, while an extra Shift, Ctrl or Alt still
    // counts: Ctrl+Shift+Z is no match. viewKey is left untouched when the result is false.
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

ImageCanvas::ImageCanvas(app::CNightjarView& view, QWidget* parent)
    : QWidget(parent), view_(view), shell_(view.shell()) {
    // Qt does not clear the background with this attribute, so paintEvent() has to cover the whole
    // area, which its black fill does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setWhatsThis(QStringLiteral(
        "The image window: the live camera picture at the left, the last image at the right."));
    liveTimer_.setInterval(250);
    connect(&liveTimer_, &QTimer::timeout, this, &ImageCanvas::liveVideoTick);
    liveTimer_.start();
}

bool ImageCanvas::nightVision() const {
    return shell_.window().nightVision;
}

// Requests are not queued: if two arrive before the next paint, the later hint wins. paintView()
// does not reset hint_, so a repaint caused by scrolling uses it again.
void ImageCanvas::redraw(int hint) {
    hint_ = hint;
    // Whatever the view draws now replaces the welcome text.
    hideWelcome();
    update();
}

void ImageCanvas::showWelcome() {
    welcomeShown_ = !welcome_.isEmpty();
    update();
}

void ImageCanvas::hideWelcome() {
    if (!welcomeShown_) return;
    welcomeShown_ = false;
    update();
}

QStringList ImageCanvas::welcomeLines() const {
    QStringList lines = welcome_;
    const sources::FrameSource* source = shell_.connectedSource();
    lines << QString()
          << (source
                  ? QStringLiteral("Connected now: %1.").arg(toQt(source->name()))
                  : QStringLiteral("No camera is connected now: choose one in the Driver menu."));
    return lines;
}

void ImageCanvas::setSplashCount(int count) {
    splashCount_ = count;
    update();
}

// position is filled in even when the result is false; it then holds the last point a mouse move
// gave, so check the result first.
bool ImageCanvas::pointerPosition(QPoint& position) const {
    position = pointer_;
    return pointerInside_;
}

app::ViewportInput ImageCanvas::viewportInput() const {
    return {width(), height(), shell_.image().imageWidth, shell_.image().imageHeight};
}

app::ImagePlacement ImageCanvas::placement() const {
    return app::placeImage(viewport_, viewportInput());
}

QPoint ImageCanvas::imagePoint(QPoint viewPoint) const {
    const app::ImagePlacement p = placement();
    return {p.imageX(viewPoint.x()), p.imageY(viewPoint.y())};
}

void ImageCanvas::attachScrollBars(QScrollBar* horizontal, QScrollBar* vertical) {
    // Both pointers are used at once and must not be null; the canvas does not take ownership of
    // the bars.
    horizontal_ = horizontal;
    vertical_ = vertical;
    horizontal_->hide();
    vertical_->hide();
    connect(horizontal_, &QScrollBar::valueChanged, this, [this](int value) {
        viewport_.scrollX = value;
        update();
    });
    connect(vertical_, &QScrollBar::valueChanged, this, [this](int value) {
        viewport_.scrollY = value;
        update();
    });
}

void ImageCanvas::zoomToFit() {
    viewport_.fit = true;
    viewport_.scrollX = 0;
    viewport_.scrollY = 0;
    update();
}

void ImageCanvas::setZoom(double zoom) {
    const app::ImagePlacement p = placement();
    // The anchor is in view pixels: with left 320 and a shown width of 600 it lies at x = 620.
    // Vertically it is measured from the top of the canvas.
    app::zoomAround(viewport_, viewportInput(), zoom, p.left + p.shownWidth / 2, p.shownHeight / 2);
    update();
}

void ImageCanvas::scrollTo(int x, int y) {
    // The limits come from the current placement: with maxScrollX 200, a request for 250 ends at
    // 200 and one for -5 at 0. The wheel and pan code rely on this and pass unchecked values.
    const app::ImagePlacement p = placement();
    viewport_.scrollX = std::clamp(x, 0, p.maxScrollX);
    viewport_.scrollY = std::clamp(y, 0, p.maxScrollY);
    update();
}

void ImageCanvas::syncScrollBars(const app::ImagePlacement& p) {
    if (!horizontal_ || !vertical_) return;
    const auto sync = [](QScrollBar* bar, int maximum, int page, int value) {
        // Changing the range or value would emit valueChanged, whose handler calls update();
        // during a paint that would ask for yet another paint.
        const QSignalBlocker quiet(bar);
        bar->setRange(0, std::max(maximum, 0));
        bar->setPageStep(std::max(page, 1));
        bar->setSingleStep(std::max(page / 10, 1));
        bar->setValue(value);
    };
    sync(horizontal_, p.maxScrollX, p.pageX, p.scrollX);
    sync(vertical_, p.maxScrollY, p.pageY, p.scrollY);
    // Written back so that the stored scroll matches what is drawn, as the next pan starts from
    // viewport_.
    viewport_.scrollX = p.scrollX;
    viewport_.scrollY = p.scrollY;
    const bool showH = p.maxScrollX > 0;
    const bool showV = p.maxScrollY > 0;
    if (showH == showHorizontal_ && showV == showVertical_) return;
    showHorizontal_ = showH;
    showVertical_ = showV;
    QMetaObject::invokeMethod(this, &ImageCanvas::applyScrollBarVisibility, Qt::QueuedConnection);
}

// Reads the flags when it runs, not when it was queued, so several pending calls end in the latest
// state.
void ImageCanvas::applyScrollBarVisibility() {
    if (!horizontal_ || !vertical_) return;
    horizontal_->setVisible(showHorizontal_);
    vertical_->setVisible(showVertical_);
}

void ImageCanvas::paintEvent(QPaintEvent*) {
    view_.viewDrawn();
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (splashCount_ >= 1) {
        paintSplash(painter);
        return;
    }
    paintView(painter);
    if (welcomeShown_) paintWelcome(painter);
    // After every drawing the title is the program's own again, unless a
    // running capture or recording is counting in it.
    if (!shell_.titleCounting()) window()->setWindowTitle(toQt(shell_.titleText()));
}

void ImageCanvas::paintSplash(QPainter& painter) {
    if (splashCount_ < 2 || splash_.isNull()) return;
    // The scale falls as the count rises: count 8 gives 1.0 and a 275 by 280 target, count 2 gives
    // 4.0 and 1100 by 1120. Count 1 has already returned, leaving the area black.
    const double s = 8.0 / splashCount_;
    const QPoint centre = rect().center();
    const QRect target(centre.x() - static_cast<int>(s * 137),
                       centre.y() - static_cast<int>(s * 140), static_cast<int>(s * 275),
                       static_cast<int>(s * 280));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, splash_);
}

void ImageCanvas::paintWelcome(QPainter& painter) {
    painter.setPen(qtColour(app::viewColour(0xFFFFFF00, nightVision())));
    const QFontMetrics metrics(font());
    int y = 10;
    for (const QString& line : welcomeLines()) {
        painter.drawText(10, y + metrics.ascent(), line);
        y += metrics.height();
    }
}

// Later steps cover earlier ones: live video, picture, dividers, prompt band, overlay, guiding,
// then texts. One placement serves the scroll bars, the picture and the overlays, so they cannot
// drift apart within a paint.
void ImageCanvas::paintView(QPainter& painter) {
    const imagefiles::WorkingImage& image = shell_.image();
    const int interactionMode = shell_.interactionMode();
    app::ViewLayoutInput input;
    input.clientWidth = width();
    input.imageWidth = image.imageWidth;
    input.imageHeight = image.imageHeight;
    const app::ImagePlacement place = placement();
    syncScrollBars(place);
    if (!place.identity()) {
        input.shownWidth = place.shownWidth;
        input.shownHeight = place.shownHeight;
    }
    input.interactionMode = interactionMode;
    input.imageCaption = shell_.imageCaption();
    const sources::FrameSource* source = shell_.connectedSource();
    input.twainSource = source && source->kind() == common::SourceKind::twain;
    input.imageSavingDisabled = shell_.imageSavingDisabled();
    input.starMarkersShown = shell_.starMarkers().shown && image.meta.imageValid;
    const app::ViewLayout layout = app::layoutView(input);

    // The black fills of the drawing order: everything else starts black anyway.
    const bool shown = view_.renderPicture(hint_);
    if (!input.twainSource) paintLiveVideo(painter, qtRect(layout.picture));
    // The deep copy lets drawings whose hint copies nothing show this picture again after the
    // shared buffer has changed. Clearing the red copy forces it to be remade.
    if (shown && app::copiesPicture(hint_)) {
        lastPicture_ = pictureImage(shell_.picture()).copy();
        nightPicture_ = QImage();
    }
    const bool night = nightVision();
    // The red copy is made on first need and kept until a new picture arrives, so switching night
    // vision off and on reuses it.
    if (night && nightPicture_.isNull() && !lastPicture_.isNull())
        nightPicture_ = nightPicture(lastPicture_);
    const QImage& picture = night ? nightPicture_ : lastPicture_;
    if (image.meta.imageValid && !picture.isNull()) {
        if (place.identity()) {
            painter.drawImage(qtRect(layout.picture).topLeft(), picture);
        } else {
            // Shrunk pictures are smoothed; enlarged ones show their pixels.
            painter.save();
            painter.setRenderHint(QPainter::SmoothPixmapTransform, place.zoom < 1.0);
            // The source rectangle is in image pixels, the target in view pixels: at zoom 2.0 a
            // shown width of 600 reads 300 image pixels, at 0.5 it reads 1200.
            const QRectF source(place.scrollX, place.scrollY, place.shownWidth / place.zoom,
                                place.shownHeight / place.zoom);
            painter.drawImage(QRectF(qtRect(layout.picture)), picture, source);
            painter.restore();
        }
    }

    painter.setPen(qtColour(app::dividerColour));
    for (const app::ViewLine& line : layout.dividers)
        painter.drawLine(line.x0, line.y0, line.x1, line.y1);
    if (layout.promptBand) painter.fillRect(qtRect(*layout.promptBand), Qt::black);
    const QFontMetrics metrics(font());
    paintOverlay(painter, place);
    paintGuiding(painter, place);
    for (const app::ViewText& text : layout.texts) {
        painter.setPen(qtColour(app::viewColour(text.colour, night)));
        painter.drawText(text.x, text.y + metrics.ascent(), toQt(text.text));
    }
}

void ImageCanvas::mouseMoveEvent(QMouseEvent* event) {
    pointer_ = event->position().toPoint();
    if (panning_) {
        const app::ImagePlacement p = placement();
        // Measured from the start of the drag rather than from the last move, so the truncation to
        // whole pixels does not add up. Scroll counts image pixels: at zoom 2.0 a move of 50 to
        // the right lowers scrollX by 25.
        const QPoint moved = pointer_ - panStart_;
        scrollTo(panScroll_.x() - static_cast<int>(moved.x() / p.zoom),
                 panScroll_.y() - static_cast<int>(moved.y() / p.zoom));
    }
    pointerInside_ = true;
    emit pointerMoved();
    // The guide cursor turns or grows with sideways moves while it waits.
    view_.pointerMoved(pointer_.x());
    // The overlays follow the pointer while something waits for it.
    if (shell_.interactionMode() >= host::modePickFeature) update();
}

void ImageCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::MiddleButton) {
        panning_ = true;
        panStart_ = event->position().toPoint();
        panScroll_ = QPoint(viewport_.scrollX, viewport_.scrollY);
        setCursor(Qt::ClosedHandCursor);
        return;
    }
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    press_ = event->position().toPoint();
    buttonDown_ = true;
    const QPoint at = imagePoint(press_);
    emit imagePressed(at.x(), at.y());
}

void ImageCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::MiddleButton) {
        panning_ = false;
        unsetCursor();
        update();
        return;
    }
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    buttonDown_ = false;
    const QPoint at = imagePoint(event->position().toPoint());
    emit imageReleased(at.x(), at.y());
    update();
}

// Ctrl+wheel zooms around the pointer; the wheel alone scrolls (with Shift across).
void ImageCanvas::wheelEvent(QWheelEvent* event) {
    // A usual wheel notch is 120 units, so a delta of 240 gives 2 steps.
    const int steps = event->angleDelta().y() / 120;
    if (event->modifiers() & Qt::ControlModifier) {
        if (steps == 0) return;
        const QPoint at = event->position().toPoint();
        app::zoomAround(viewport_, viewportInput(), app::steppedZoom(placement().zoom, steps),
                        at.x(), at.y());
        update();
        event->accept();
        return;
    }
    const app::ImagePlacement p = placement();
    // One notch moves a tenth of the page, at least 1. Turning the wheel up gives positive steps,
    // hence the minus: with pageY 300 a notch up changes scrollY by -30.
    const int lines =
        -steps * std::max(1, (event->modifiers() & Qt::ShiftModifier ? p.pageX : p.pageY) / 10);
    if (event->modifiers() & Qt::ShiftModifier)
        scrollTo(p.scrollX + lines, p.scrollY);
    else
        scrollTo(p.scrollX, p.scrollY + lines);
    event->accept();
}

void ImageCanvas::leaveEvent(QEvent*) {
    // pointer_ keeps its last value; listeners learn that the pointer has left by asking
    // pointerPosition(), which now returns false.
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
            // Accepting the override makes Qt send the key as an ordinary key press, which
            // keyPressEvent() then turns into keyForView().
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void ImageCanvas::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() == Qt::ControlModifier) {
        switch (event->key()) {
            case Qt::Key_0:
                return zoomToFit();
            case Qt::Key_1:
                return setZoom(1.0);
            case Qt::Key_Plus:
            case Qt::Key_Equal:
                return setZoom(app::steppedZoom(placement().zoom, 1));
            case Qt::Key_Minus:
                return setZoom(app::steppedZoom(placement().zoom, -1));
            // Ctrl+Z has to get past this switch to reach viewKeyFor() below.
            default:
                break;
        }
    }
    if (event->key() == Qt::Key_F8 || event->key() == Qt::Key_F9) {
        emit pointerKey(event->key() == Qt::Key_F8 ? host::PointerAnswer::accept
                                                   : host::PointerAnswer::reject);
        return;
    }
    app::ViewKey viewKey;
    if (viewKeyFor(event->key(), event->modifiers(), viewKey)) {
        // Escape sends two signals: first the cancelled answer for a pointer wait, then the key
        // for the view.
        if (viewKey == app::ViewKey::escape) emit pointerKey(host::PointerAnswer::cancelled);
        emit keyForView(viewKey);
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace nj::qt
