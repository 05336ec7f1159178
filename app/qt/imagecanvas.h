#pragma once
// The client area of the main window: the live video area at the left, the
// rendered image at the right, the dividing lines, captions and prompts; and
// during start-up the splash picture and the welcome text.
#include <QImage>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "host/pointer.h"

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
    // Lines drawn after the splash until an image is shown.
    void setWelcomeText(const QStringList& lines) { welcome_ = lines; }
    const QStringList& welcomeText() const { return welcome_; }

    // The pointer position over the image; false when the pointer is elsewhere.
    bool pointerPosition(QPoint& position) const;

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
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void paintSplash(QPainter& painter);
    void paintView(QPainter& painter);
    void paintGuiding(QPainter& painter);
    void paintLiveVideo(QPainter& painter, const QRect& area);
    void liveVideoTick();
    QTimer liveTimer_;
    void paintWelcome(QPainter& painter);
    void paintOverlay(QPainter& painter);
    int imageLeft() const;

    app::CNightjarView& view_;
    int hint_ = 0;
    int splashCount_ = 0;
    QImage splash_;
    QStringList welcome_;
    QImage lastPicture_;  // shown again by drawings that do not copy the picture
    QPoint pointer_;
    bool pointerInside_ = false;
    QPoint press_;
    bool buttonDown_ = false;
};

// The keys that reach the view: Escape, Alt+X, Ctrl+Z and Alt+Backspace.
bool viewKeyFor(int key, Qt::KeyboardModifiers modifiers, app::ViewKey& viewKey);

}  // namespace nj::qt
