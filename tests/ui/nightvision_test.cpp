// Night vision is kept between runs: after a restart the window is red
// again, the image is drawn in red only and the caption in dim red. With
// NJ_SCREENSHOT_DIR set the restarted window is saved there as a picture.
#include <gtest/gtest.h>
#include <QTest>
#include <cstdlib>

#include "app/qt/imagecanvas.h"
#include "app/view/nightdisplay.h"
#include "uitestsupport.h"

namespace nj::test {
namespace {

void showImage(UiProgram& program) {
    imagefiles::WorkingImage& image = program.view->image;
    image.imageWidth = 320;
    image.imageHeight = 240;
    image.planeRed.resize(320 * 240);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            image.planeRed[static_cast<std::size_t>(y) * 320 + x] =
                (x - 160) * (x - 160) + (y - 120) * (y - 120) < 400 ? 1000 : x;
    image.meta.imageValid = true;
    program.view->display.levelsValid = false;
    program.frame->resize(2 * 320 + 22, 240 + 160);
    program.frame->show();
}

TEST(NightVisionRun, IsKeptAcrossARestartAndDrawsTheImageInRed) {
    {
        UiProgram first;
        ASSERT_FALSE(first.frame->nightVision());
        first.shownAction({"View", "Nightvision"})->trigger();
        ASSERT_TRUE(first.frame->nightVision());
    }
    EXPECT_EQ(QApplication::palette().color(QPalette::Window).red() == 50 &&
                  QApplication::palette().color(QPalette::Window).green() == 0,
              false);  // the colours went back at exit

    UiProgram second;
    EXPECT_TRUE(second.frame->nightVision());
    EXPECT_TRUE(second.shownAction({"View", "Nightvision"})->isChecked());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(50, 0, 0));
    showImage(second);
    QTest::qWait(50);  // the new colours reach the widgets through the event loop
    qt::ImageCanvas* canvas = second.frame->canvas();
    const QImage shot = canvas->grab().toImage();
    const app::ImagePlacement p = canvas->placement();
    int lit = 0;
    for (int y = 0; y < 240; y += 7)
        for (int x = 0; x < 320; x += 7) {
            const QRgb pixel = shot.pixel(p.viewX(x), p.viewY(y));
            EXPECT_EQ(qGreen(pixel), 0);
            EXPECT_EQ(qBlue(pixel), 0);
            if (qRed(pixel) > 0) ++lit;
        }
    EXPECT_GT(lit, 100);
    // No pixel of the whole view has any green or blue: texts and prompts are dim red.
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            ASSERT_EQ(shot.pixel(x, y) & 0x00FFFF, 0u) << x << "," << y;
    if (const char* folder = std::getenv("NJ_SCREENSHOT_DIR"))
        second.frame->grab().save(QString::fromLocal8Bit(folder) +
                                  QStringLiteral("/nightvision-restart.png"));

    second.shownAction({"View", "Nightvision"})->trigger();
    EXPECT_FALSE(second.frame->nightVision());
    EXPECT_NE(canvas->grab().toImage().pixel(p.viewX(10), p.viewY(10)) & 0x00FFFF, 0u);
}

}  // namespace
}  // namespace nj::test
