// The image view of the window program zoomed and scrolled: a large image
// fits the window, can be seen at 1:1 to its far corner, and clicks and the
// pixel readout are in image pixels at any zoom. With NJ_SCREENSHOT_DIR set
// the views are saved there as pictures.
#include <gtest/gtest.h>
#include <QCursor>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <cstdlib>

#include "app/qt/imagecanvas.h"
#include "imagefiles/fitswriter.h"
#include "tests/support/testhost.h"
#include "uitestsupport.h"

namespace nj::test {
namespace {

// Drives the canvas of a real window with keys, wheel, mouse and scroll bars, then compares what
// it reports with image pixels. The fixture writes a synthetic FITS file, loads it through the
// menu and sizes the window, so each test starts with the same picture. A test changes zoom or
// scroll, calls settle() and only then takes placement(), the mapping between view and image
// pixels that the checks are worked out from. A placement taken earlier would describe the layout
// before the scroll bars came or went.
constexpr int bigWidth = 3000;
constexpr int bigHeight = 2000;

class ImageZoomTest : public testing::Test {
  protected:
    ImageZoomTest() {
        // A gradient with a grid every 250 pixels, so that the corner is
        // recognisable, loaded from a FITS file as the user loads one.
        imagefiles::WorkingImage image;
        // Grid lines are 4000 and the gradient ends at (2999 + 1999) / 2 = 2499, so the grid is
        // brighter than the gradient everywhere. Pixels are stored row by row, at y * width + x.
        image.imageWidth = bigWidth;
        image.imageHeight = bigHeight;
        image.planeRed.resize(static_cast<std::size_t>(bigWidth) * bigHeight);
        for (int y = 0; y < bigHeight; ++y)
            for (int x = 0; x < bigWidth; ++x)
                image.planeRed[static_cast<std::size_t>(y) * bigWidth + x] =
                    (x % 250 < 3 || y % 250 < 3) ? 4000 : (x + y) / 2;
        image.meta.imageValid = true;
        TestHost quiet;
        EXPECT_TRUE(
            imagefiles::saveFitsImage(image, (program.directory / "big.fit").string(), {}, quiet));
        program.frame->show();
        // The answer has to be arranged before the action is triggered, because the file dialog is
        // modal and trigger() returns only after it has closed.
        answerNextModal(
            [&](QWidget* dialog) { chooseFiles(dialog, program.directory, {"big.fit"}); });
        program.shownAction({"File", "Load FITS image"})->trigger();
        // A constructor can use EXPECT but not ASSERT, so a failed load is reported here and the
        // test body still runs.
        EXPECT_EQ(program.view->image.imageWidth, bigWidth);
        program.frame->resize(1280, 800);
        settle();
    }
    qt::ImageCanvas* canvas() { return program.frame->canvas(); }
    // The wait between the two repaints runs the event loop, so the second drawing uses the canvas
    // size that is left once the scroll bars have changed.
    void settle() {
        canvas()->repaint();
        QTest::qWait(20);  // the scroll bars come and go after a drawing
        canvas()->repaint();
    }
    // Does nothing when the variable is unset, so the checks don't depend on it.
    void shoot(const char* name) {
        const char* folder = std::getenv("NJ_SCREENSHOT_DIR");
        if (!folder) return;
        program.frame->grab().save(QString::fromLocal8Bit(folder) + u'/' +
                                   QString::fromLatin1(name));
    }
    // Looks the bar up by its object name; findChild gives null when there is no such child, and
    // the callers use the result unchecked.
    QScrollBar* bar(const char* name) {
        return program.frame->findChild<QScrollBar*>(QString::fromLatin1(name));
    }

    // Members are built before the constructor body runs, so the directory and the window already
    // exist there.
    UiProgram program;
};

TEST_F(ImageZoomTest, FitShowsTheWholeImageWithoutScrollBars) {
    const app::ImagePlacement p = canvas()->placement();
    // The canvas lies inside a window 1280 wide, and 1280 / 3000 is about 0.43.
    EXPECT_LT(p.zoom, 0.5);
    // Rounded down: a zoom of 0.4 gives 2. The last view pixel may miss the image edge by this
    // much.
    const int shared = static_cast<int>(1 / p.zoom);  // image pixels in one view pixel
    EXPECT_EQ(p.imageX(p.left), 0);
    EXPECT_GE(p.imageX(canvas()->width() - 1), bigWidth - 1 - shared);
    EXPECT_GE(p.imageY(p.shownHeight - 1), bigHeight - 1 - shared);
    // A strip of captionRoom stays free below the picture, so the last image row is looked for at
    // shownHeight - 1 and not at the canvas edge.
    EXPECT_EQ(p.shownHeight + app::captionRoom, canvas()->height());
    EXPECT_FALSE(bar("imageScrollX")->isVisible());
    EXPECT_FALSE(bar("imageScrollY")->isVisible());
    shoot("zoom-fit.png");
}

TEST_F(ImageZoomTest, AtOneToOneTheScrollBarsReachTheFarCorner) {
    QTest::keyClick(canvas(), Qt::Key_1, Qt::ControlModifier);
    settle();
    QScrollBar* across = bar("imageScrollX");
    QScrollBar* down = bar("imageScrollY");
    ASSERT_TRUE(across->isVisible());
    ASSERT_TRUE(down->isVisible());
    across->setValue(across->maximum());
    down->setValue(down->maximum());
    settle();
    const app::ImagePlacement p = canvas()->placement();
    EXPECT_DOUBLE_EQ(p.zoom, 1.0);
    EXPECT_EQ(p.imageX(canvas()->width() - 1), bigWidth - 1);
    EXPECT_EQ(p.imageY(p.shownHeight - 1), bigHeight - 1);
    EXPECT_EQ(across->value(), across->maximum());
    EXPECT_EQ(down->value(), down->maximum());
    // The scroll range is the image width less the part shown at once, in image pixels.
    EXPECT_EQ(across->maximum(), bigWidth - p.pageX);
    shoot("zoom-1to1-far-corner.png");

    // Ctrl+0 goes back to the whole image.
    QTest::keyClick(canvas(), Qt::Key_0, Qt::ControlModifier);
    settle();
    EXPECT_TRUE(canvas()->viewport().fit);
    EXPECT_FALSE(across->isVisible());
}

TEST_F(ImageZoomTest, AClickIsInImagePixelsAtAnyZoom) {
    for (const double zoom : {0.25, 1.0, 4.0}) {
        SCOPED_TRACE(zoom);
        canvas()->setZoom(zoom);
        canvas()->scrollTo(1000, 500);
        settle();
        const app::ImagePlacement p = canvas()->placement();
        // Worked out from the scroll the placement reports, not from the 1000, 500 asked for, so
        // the target is on the shown part of the image.
        const int x = p.scrollX + p.pageX / 3;
        const int y = p.scrollY + p.pageY / 3;
        const QPoint at(p.viewX(x), p.viewY(y));
        // waitForClick blocks this thread, so the click is queued first and is delivered by the
        // timer while the wait is running.
        QTimer::singleShot(20, canvas(),
                           [&] { QTest::mouseClick(canvas(), Qt::LeftButton, {}, at); });
        const host::PointerEvent event = program.host->waitForClick(host::modePickFeature, 10000);
        EXPECT_EQ(event.answer, host::PointerAnswer::press);
        // Below 1:1 one view pixel stands for several image pixels.
        const int shared = zoom < 1 ? static_cast<int>(1 / zoom) : 0;
        EXPECT_NEAR(event.x, x, shared);
        EXPECT_NEAR(event.y, y, shared);
        if (zoom >= 1) {
            EXPECT_EQ(event.x, x);
            EXPECT_EQ(event.y, y);
        }
        // Under the shown picture is under the image.
        QTimer::singleShot(20, canvas(), [&] {
            QTest::mouseClick(canvas(), Qt::LeftButton, {}, QPoint(p.viewX(x), p.shownHeight + 3));
        });
        // At zoom 4 the view ends near row 700, yet a click in the strip below must count as under
        // the whole image, not as a hidden row.
        EXPECT_GE(program.host->waitForClick(host::modePickFeature, 10000).y, bigHeight);
    }
}

TEST_F(ImageZoomTest, TheReadoutShowsTheImagePixelUnderThePointer) {
    canvas()->setZoom(2.0);
    canvas()->scrollTo(2000, 1500);
    settle();
    const app::ImagePlacement p = canvas()->placement();
    QCursor::setPos(canvas()->mapToGlobal(QPoint(p.viewX(2100), p.viewY(1600))));
    auto* readout = program.frame->findChild<QLabel*>(QStringLiteral("pixelReadout"));
    ASSERT_NE(readout, nullptr);
    // The point is off the grid lines, so its value is the gradient's: (2100 + 1600) / 2 = 1850.
    const QString expected = QStringLiteral("2100,1600,%1").arg((2100 + 1600) / 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return readout->text() == expected; }, 3000))
        << readout->text().toStdString();
}

TEST_F(ImageZoomTest, CtrlWheelZoomsInAroundThePointer) {
    canvas()->setZoom(0.5);  // the picture fills the view across
    canvas()->scrollTo(500, 300);
    settle();
    const app::ImagePlacement fit = canvas()->placement();
    const QPoint at(fit.left + fit.shownWidth / 2, 200);
    const QPoint before(fit.imageX(at.x()), fit.imageY(at.y()));
    // An angle delta of 120 is one notch of a common wheel, expected to double the zoom from 0.5
    // to 1.
    QWheelEvent wheel(at, canvas()->mapToGlobal(at), {}, QPoint(0, 120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas(), &wheel);
    settle();
    const app::ImagePlacement p = canvas()->placement();
    EXPECT_DOUBLE_EQ(p.zoom, 1.0);
    // At zoom 0.5 one view pixel covers two image pixels, hence the tolerance of 2.
    EXPECT_NEAR(p.imageX(at.x()), before.x(), 2);
    EXPECT_NEAR(p.imageY(at.y()), before.y(), 2);
}

TEST_F(ImageZoomTest, TheMiddleButtonPans) {
    canvas()->setZoom(1.0);
    canvas()->scrollTo(500, 500);
    settle();
    const QPoint start(canvas()->width() - 100, 300);
    QTest::mousePress(canvas(), Qt::MiddleButton, {}, start);
    QMouseEvent move(QEvent::MouseMove, start + QPoint(-40, -30), canvas()->mapToGlobal(start),
                     Qt::NoButton, Qt::MiddleButton, {});
    QApplication::sendEvent(canvas(), &move);
    QTest::mouseRelease(canvas(), Qt::MiddleButton, {}, start + QPoint(-40, -30));
    // The picture follows the pointer, so moving 40 left and 30 up raises the scroll: 500 + 40 and
    // 500 + 30 at 1:1.
    EXPECT_EQ(canvas()->viewport().scrollX, 540);
    EXPECT_EQ(canvas()->viewport().scrollY, 530);
}

}  // namespace
}  // namespace nj::test
