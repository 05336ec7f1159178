// Waiting for the pointer in the window: a press on the canvas, F8/F9 or
// Escape ends the wait; closing is refused while a registration runs.
#include <gtest/gtest.h>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "app/qt/imagecanvas.h"
#include "app/view/nightjarview.h"
#include "uitestsupport.h"

namespace nj::test {
namespace {

class PointerWaitTest : public testing::Test {
  protected:
    PointerWaitTest() {
        program.frame->show();
        program.view->image.imageWidth = 100;
        program.view->image.imageHeight = 80;
    }
    qt::ImageCanvas* canvas() { return program.frame->canvas(); }
    // Client point of an image pixel: the image is drawn at the right edge.
    QPoint client(int x, int y) { return {canvas()->width() - 100 + x, y}; }
    // Runs action once the wait has started.
    void soon(std::function<void()> action) { QTimer::singleShot(20, canvas(), std::move(action)); }

    UiProgram program;
};

TEST_F(PointerWaitTest, APressOnTheCanvasEndsTheWaitInImagePixels) {
    soon([&] { QTest::mouseClick(canvas(), Qt::LeftButton, {}, client(30, 95)); });
    const host::PointerEvent event = program.host->waitForClick(host::modePickFeature, 10000);
    EXPECT_EQ(event.answer, host::PointerAnswer::press);
    EXPECT_EQ(event.x, 30);
    EXPECT_EQ(event.y, 95);  // below the image
    EXPECT_FALSE(program.host->pointerWaitActive());
}

TEST_F(PointerWaitTest, FunctionKeysAnswerOnlyTheIncludeQuestion) {
    soon([&] {
        QTest::keyClick(canvas(), Qt::Key_F9);  // ignored in this mode
        QTimer::singleShot(20, canvas(), [&] { QTest::keyClick(canvas(), Qt::Key_Escape); });
    });
    EXPECT_EQ(program.host->waitForClick(host::modeAlignmentRegion, 10000).answer,
              host::PointerAnswer::cancelled);
    soon([&] { QTest::keyClick(canvas(), Qt::Key_F8); });
    EXPECT_EQ(program.host->waitForClick(host::modeIncludeOrSkip, 10000).answer,
              host::PointerAnswer::accept);
}

// A press that no wait takes clears the star markers; one that ends a wait
// leaves them.
TEST_F(PointerWaitTest, APressOutsideAWaitClearsTheStarMarkers) {
    program.view->starMarkers.stars = {{20, 20, 500}};
    program.view->starMarkers.shown = true;
    soon([&] { QTest::mouseClick(canvas(), Qt::LeftButton, {}, client(30, 30)); });
    program.host->waitForClick(host::modePickFeature, 10000);
    EXPECT_TRUE(program.view->starMarkers.shown);

    QTest::mouseClick(canvas(), Qt::LeftButton, {}, client(30, 30));
    EXPECT_FALSE(program.view->starMarkers.shown);
    EXPECT_TRUE(program.view->starMarkers.stars.empty());
}

TEST_F(PointerWaitTest, TheWaitEndsAtItsTimeLimit) {
    EXPECT_EQ(program.host->waitForClick(host::modePickFeature, 50).answer,
              host::PointerAnswer::cancelled);
}

TEST_F(PointerWaitTest, ADragReportsPressAndRelease) {
    soon([&] {
        QTest::mousePress(canvas(), Qt::LeftButton, {}, client(10, 10));
        QTest::mouseRelease(canvas(), Qt::LeftButton, {}, client(40, 50));
    });
    const host::PointerEvent drag = program.host->waitForDrag(host::modeSizePlanetaryCursor, 10000);
    EXPECT_EQ(drag.answer, host::PointerAnswer::press);
    EXPECT_EQ(drag.x, 10);
    EXPECT_EQ(drag.releaseX, 40);
    EXPECT_EQ(drag.releaseY, 50);
}

TEST_F(PointerWaitTest, ClosingIsRefusedWhileARegistrationRuns) {
    program.host->setCombiningInProgress(true);
    QString shown;
    answerNextModal([&](QWidget* modal) {
        shown = qobject_cast<QMessageBox*>(modal)->text();
        qobject_cast<QMessageBox*>(modal)->accept();
    });
    EXPECT_FALSE(program.frame->close());
    EXPECT_EQ(shown, QString::fromLatin1(qt::combiningBusyMessage));
    program.host->setCombiningInProgress(false);
    EXPECT_TRUE(program.frame->close());
}

}  // namespace
}  // namespace nj::test
