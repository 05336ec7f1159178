#pragma once
// The client area of the main window: the live video area at the left, the
// rendered image at the right, the dividing lines, captions and prompts; and
// during start-up the splash picture and the welcome text.
#include <QImage>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "app/view/imageviewport.h"
#include "app/view/shellview.h"
#include "host/pointer.h"

class QScrollBar;

namespace nj::app {
class CNightjarView;
enum class ViewKey;
}  // namespace nj::app

namespace nj::qt {

class ImageCanvas : public QWidget {
    Q_OBJECT
  public:
    explicit ImageCanvas(app::CNightjarView& view, QWidget* parent = nullptr);

    // The hint of the last redraw request; the next drawing uses it.
    void redraw(int hint);
    int lastHint() const { return hint_; }

    // While the count is 1 or more the splash is drawn instead of the image.
    void setSplashCount(int count);
    int splashCount() const { return splashCount_; }
    void setSplashPicture(const QImage& picture) { splash_ = picture; }
    // The lines of the welcome file, shown once the splash has run out
    // until the view is first drawn for something else.
    void setWelcomeText(const QStringList& lines) { welcome_ = lines; }
    const QStringList& welcomeText() const { return welcome_; }
    void showWelcome();
    void hideWelcome();
    bool welcomeShown() const { return welcomeShown_; }
    // The welcome file's lines and a line that says what camera is connected now.
    QStringList welcomeLines() const;

    // The pointer position over the image; false when the pointer is elsewhere.
    bool pointerPosition(QPoint& position) const;

    // Zoom and scrolling. The scroll bars are the window's; the canvas keeps
    // their ranges and shows them while the image does not fit.
    void attachScrollBars(QScrollBar* horizontal, QScrollBar* vertical);
    void zoomToFit();
    // Zooms to view pixels per image pixel, keeping the image point at the
    // middle of the shown picture in place.
    void setZoom(double zoom);
    // Scrolls so that image pixel (x, y) is at the top-left corner (as far as it goes).
    void scrollTo(int x, int y);
    const app::ImageViewport& viewport() const { return viewport_; }
    // Where the image is now shown.
    app::ImagePlacement placement() const;
    // A view point in image pixels (under the picture: y >= imageHeight).
    QPoint imagePoint(QPoint viewPoint) const;

  signals:
    void pointerMoved();
    void keyForView(app::ViewKey key);
    // Left-button presses and releases in image pixels (a press under the
    // image has y >= imageHeight), and the keys that answer pointer waits.
    void imagePressed(int x, int y);
    void imageReleased(int x, int y);
    void pointerKey(host::PointerAnswer key);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void paintSplash(QPainter& painter);
    void paintView(QPainter& painter);
    void paintGuiding(QPainter& painter, const app::ImagePlacement& place);
    void paintLiveVideo(QPainter& painter, const QRect& area);
    void liveVideoTick();
    QTimer liveTimer_;
    void paintWelcome(QPainter& painter);
    void paintOverlay(QPainter& painter, const app::ImagePlacement& place);
    // The scroll bars follow the placement; their visibility changes after
    // the drawing, since it changes the canvas size.
    void syncScrollBars(const app::ImagePlacement& placement);
    app::ViewportInput viewportInput() const;
    void applyScrollBarVisibility();
    // Night vision is on: the picture in red, the texts in dim red.
    bool nightVision() const;

    // The view's actions; what is drawn is read through shell_.
    app::CNightjarView& view_;
    app::ShellView shell_;
    int hint_ = 0;
    int splashCount_ = 0;
    QImage splash_;
    QStringList welcome_;
    bool welcomeShown_ = false;
    QImage lastPicture_;   // shown again by drawings that do not copy the picture
    QImage nightPicture_;  // its red copy, made when night vision first shows it
    QPoint pointer_;
    bool pointerInside_ = false;
    QPoint press_;
    bool buttonDown_ = false;
    app::ImageViewport viewport_;
    QScrollBar* horizontal_ = nullptr;
    QScrollBar* vertical_ = nullptr;
    bool showHorizontal_ = false;
    bool showVertical_ = false;
    // Dragging with the middle button pans the image.
    bool panning_ = false;
    QPoint panStart_;
    QPoint panScroll_;
};

// The keys that reach the view: Escape, Alt+X, Ctrl+Z and Alt+Backspace.
bool viewKeyFor(int key, Qt::KeyboardModifiers modifiers, app::ViewKey& viewKey);

}  // namespace nj::qt
