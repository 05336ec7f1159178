// Live video in the window: while the sky simulator previews, the canvas
// shows the simulator's picture of the sky as it is now, pixel for pixel.
#include <gtest/gtest.h>
#include <QTest>
#include <algorithm>

#include "app/qt/imagecanvas.h"
#include "sources/simulatorsource.h"
#include "uitestsupport.h"

namespace nj::test {
namespace {

// Grabs the canvas while the simulator previews and compares every pixel in the area both pictures
// cover with the simulator's own live frame. The window is shown and the event loop run for a
// moment first. The frame is read after the grab, because painting is what asks for it. The match
// is exact, so a scaled or shifted picture would fail.
TEST(LiveVideoRun, ThePreviewOfTheSkySimulatorIsDrawnInTheCanvas) {
    UiProgram program;
    ASSERT_TRUE(program.connectSimulator());
    ASSERT_EQ(program.view->liveVideoMode(), sources::LiveVideoMode::preview);
    program.frame->resize(800, 700);
    program.frame->show();
    QTest::qWait(50);

    auto* sky = dynamic_cast<sources::SimulatorSource*>(program.view->connectedSource());
    ASSERT_NE(sky, nullptr);
    const QImage shot = program.frame->canvas()->grab().toImage();
    const sources::SkyFrame& live = sky->liveFrame();
    ASSERT_GT(live.width, 0) << "the paint asked for a live picture";
    ASSERT_GT(live.height, 0);
    int brightest = 0;
    int darkest = 255;
    for (int y = 0; y < std::min(live.height, shot.height()); ++y)
        for (int x = 0; x < std::min(live.width, shot.width()); ++x) {
            // Three bytes a pixel, blue first, rows without padding: at width 640, pixel (2, 1)
            // starts at (640 + 2) * 3 = 1926.
            const std::size_t at = (static_cast<std::size_t>(y) * live.width + x) * 3;
            const QRgb pixel = shot.pixel(x, y);
            ASSERT_EQ(qBlue(pixel), live.topDownBgr[at]) << x << "," << y;
            ASSERT_EQ(qGreen(pixel), live.topDownBgr[at + 1]) << x << "," << y;
            ASSERT_EQ(qRed(pixel), live.topDownBgr[at + 2]) << x << "," << y;
            brightest = std::max(brightest, qGreen(pixel));
            darkest = std::min(darkest, qGreen(pixel));
        }
    // Two blank pictures would match as well, so green must also vary by more than 20 levels.
    EXPECT_GT(brightest, darkest + 20) << "stars stand out of the sky";
}

}  // namespace
}  // namespace nj::test
