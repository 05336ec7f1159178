// The welcome text: shown once the start-up splash has run out, saying
// which camera is really connected, and gone as soon as the view draws
// anything else (it is not the picture of "no image").
#include <gtest/gtest.h>
#include <QDialog>
#include <QTest>

#include "app/qt/imagecanvas.h"
#include "uitestsupport.h"

namespace nj::test {
namespace {

bool anyYellow(const QImage& shot, const QRect& area) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = shot.pixel(x, y);
            if (qRed(p) > 150 && qGreen(p) > 150 && qBlue(p) < 80) return true;
        }
    return false;
}

TEST(Welcome, ShowsAfterTheSplashWithTheRealConnectionAndGoesOnTheNextDrawing) {
    UiProgram program;
    program.frame->show();
    qt::ImageCanvas* canvas = program.frame->canvas();
    program.frame->startSplash(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !program.frame->splashActive(); }, 10000));
    ASSERT_TRUE(canvas->welcomeShown());
    EXPECT_EQ(canvas->welcomeLines().front(), QStringLiteral("Welcome to Nightjar."));
    EXPECT_EQ(canvas->welcomeLines().back(),
              QStringLiteral("No camera is connected now: choose one in the Driver menu."));
    const QRect textArea(0, 0, 400, 60);
    EXPECT_TRUE(anyYellow(canvas->grab().toImage(), textArea));

    ASSERT_TRUE(program.connectSimulator());
    EXPECT_EQ(canvas->welcomeLines().back(), QStringLiteral("Connected now: Sky simulator."));

    // A failed load or any other drawing of the view leaves no welcome behind,
    // though there is still no image.
    program.host->requestRedraw(0);
    EXPECT_FALSE(canvas->welcomeShown());
    EXPECT_FALSE(program.view->image.meta.imageValid);
    EXPECT_FALSE(anyYellow(canvas->grab().toImage(), textArea));
}

TEST(Welcome, ACommandDuringTheSplashShowsNoWelcome) {
    UiProgram program;
    program.frame->show();
    program.frame->startSplash(50);
    answerNextModal([](QWidget* dialog) { qobject_cast<QDialog*>(dialog)->reject(); });
    program.frame->runViewCommand("stack.options");
    EXPECT_FALSE(program.frame->splashActive());
    EXPECT_FALSE(program.frame->canvas()->welcomeShown());
}

}  // namespace
}  // namespace nj::test
